/*
 * Runs the picture generators named on the command line, or all of them when none is named. Names
 * are checked before anything is written; then each chosen generator gets its folder and runs in
 * table order. The first failure returns 1 and leaves the pictures made before it in place.
 */
#include "generators.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>

// Writes the generated pictures under the resources folder; the output is committed, so the
// programs never need this tool to build.
int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen needs no display; a value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates the programs' pictures."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("The resources folder to write into."),
                                       QStringLiteral("DIR"), QStringLiteral("resources"));
    parser.addOption(outOption);
    parser.addPositionalArgument(QStringLiteral("generator"),
                                 QStringLiteral("Which pictures to make (default: all)."));
    parser.process(app);

    const QStringList wanted = parser.positionalArguments();
    for (const QString& name : wanted) {
        bool known = false;
        for (const ArtGenerator& g : Generators())
            known |= g.name == name;
        if (!known) {
            std::fprintf(stderr, "artgen: no generator named %s\n", qPrintable(name));
            return 1;
        }
    }
    const QDir out(parser.value(outOption));
    for (const ArtGenerator& g : Generators()) {
        // The loop follows the table, so a generator named twice still runs once.
        if (!wanted.isEmpty() && !wanted.contains(g.name))
            continue;
        if (!out.mkpath(g.folder)) {
            std::fprintf(stderr, "artgen: cannot make %s\n", qPrintable(out.filePath(g.folder)));
            return 1;
        }
        // Filled by the generator when it returns false, and read just then.
        QString error;
        if (!g.run(QDir(out.filePath(g.folder)), &error)) {
            std::fprintf(stderr, "artgen: %s: %s\n", qPrintable(g.name), qPrintable(error));
            return 1;
        }
        std::printf("%s -> %s\n", qPrintable(g.name), qPrintable(out.filePath(g.folder)));
    }
    return 0;
}
