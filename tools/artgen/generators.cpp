/*
 * Holds the table of picture generators, built on the first call and handed out by reference in
 * the order artgen runs them.
 */
#include "generators.h"

#include "icon_art.h"
#include "remote_art.h"
#include "vfd_panel_art.h"

const QList<ArtGenerator>& Generators()
{
    static const QList<ArtGenerator> generators = {
        {QStringLiteral("vfd"), QStringLiteral("vfd"), &GenerateVfdPanelArt},
        {QStringLiteral("remote"), QStringLiteral("remote"), &GenerateRemoteArt},
        {QStringLiteral("icons"), QStringLiteral("icons"), &GenerateIconArt},
    };
    return generators;
}
