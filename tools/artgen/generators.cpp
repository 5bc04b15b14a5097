#include "generators.h"

#include "vfd_panel_art.h"

const QList<ArtGenerator>& Generators()
{
    static const QList<ArtGenerator> generators = {
        {QStringLiteral("vfd"), QStringLiteral("vfd"), &GenerateVfdPanelArt},
    };
    return generators;
}
