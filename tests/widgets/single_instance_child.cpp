// One instance of a program under the single-instance rule, for the tests.
//
//   single_instance_child <semaphore> <caption> [<caption to ask the holder about>]
//
// Prints "first", "other" or "cannot". The first instance then answers questions with its
// caption, printing "front" whenever it is told to come to the front, until its stdin closes.
// A later instance given a third argument asks the holder and prints "asked 1" or "asked 0".
#include "widgets/single_instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: single_instance_child <semaphore> <caption> [<ask>]\n", stderr);
        return 2;
    }

    SingleInstance instance(arguments[1]);
    switch (instance.Acquire()) {
    case SingleInstance::Result::CannotCreate:
        Say("cannot");
        return 0;
    case SingleInstance::Result::OtherInstanceRuns:
        Say("other");
        if (arguments.size() > 3)
            Say(instance.AskHolderToComeToFront(arguments[3], 10000) ? "asked 1" : "asked 0");
        return 0;
    case SingleInstance::Result::FirstInstance:
        break;
    }

    const QString caption = arguments[2];
    instance.SetCaptionProvider([caption] { return caption; });
    instance.SetBringToFront([] { Say("front"); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    Say("first");
    return app.exec();
}
