// What kavelo-hub settles before it serves: its access token and its command line.
#include "core/program_environment.h"
#include "hub/hub_options.h"
#include "hub/hub_token.h"
#include "profiles/profile_store.h"
#include "store_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The file's permission bits as the system keeps them.
int Mode(const QString& path)
{
    struct stat info {};
    // The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
    // 0600. A failed stat gives -1, which matches no expected mode, so a missing file fails the
    // check.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

class HubTokenTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The subdirectory doesn't exist in a fresh temporary directory, so creating the first token
    // has to create it as well.
    QString Path() const { return dir.filePath(QStringLiteral("Sorbel/kavelo-hub.token")); }
};

// Uses a new HubToken on the same path for each step, so that what one object wrote must be read
// back from the file by the next.
TEST_F(HubTokenTest, MadeOnceKeptPrivateAndRenewed)
{
    HubToken first(Path());
    ASSERT_TRUE(first.LoadOrCreate());
    EXPECT_TRUE(HubToken::WellFormed(first.Token())) << first.Token().toStdString();
    EXPECT_EQ(Mode(Path()), 0600);
    // Creating the first token is the normal case and gives no notice; replacing an existing one
    // does, as the tests below expect.
    EXPECT_TRUE(first.Notice().isEmpty());

    HubToken again(Path());
    ASSERT_TRUE(again.LoadOrCreate());
    EXPECT_EQ(again.Token(), first.Token());

    ASSERT_TRUE(again.Renew());
    // The first object still holds the old token in memory, which is what the renewed one is
    // compared with.
    EXPECT_NE(again.Token(), first.Token());
    EXPECT_EQ(Mode(Path()), 0600);
    HubToken renewed(Path());
    ASSERT_TRUE(renewed.LoadOrCreate());
    EXPECT_EQ(renewed.Token(), again.Token());
}

TEST_F(HubTokenTest, AMalformedFileIsReplacedWithoutShowingIt)
{
    // The same 32 hex digits as the well-formed token in the next test, but partly in capitals.
    const QString secretish = QStringLiteral("0123456789ABCDEF0123456789abcdef");
    WriteFile(Path(), secretish.toLatin1());
    // Sets mode 0604, so the 0600 expected at the end can't simply be left over from the file
    // written here.
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    HubToken token(Path());
    ASSERT_TRUE(token.LoadOrCreate());
    EXPECT_NE(token.Token(), secretish);
    EXPECT_TRUE(HubToken::WellFormed(token.Token()));
    EXPECT_FALSE(token.Notice().isEmpty());
    // Ignores case, so that a notice repeating the old content in small letters would be caught
    // too.
    EXPECT_FALSE(token.Notice().contains(secretish, Qt::CaseInsensitive));
    EXPECT_EQ(Mode(Path()), 0600);
}

// A well-formed token that others could read or change is theirs too: a new one replaces it.
TEST_F(HubTokenTest, ATokenOthersCouldReadIsReplaced)
{
    const QByteArray known = "0123456789abcdef0123456789abcdef";
    // Each mode gives the group or others at least one right. 0620 lets the group write but not
    // read, and the token is still replaced, with the same notice.
    for (const int mode : {0644, 0640, 0604, 0620, 0666}) {
        // Written anew in each round, because the round before replaced the token and tightened
        // the mode.
        WriteFile(Path(), known + '\n');
        ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), mode_t(mode)), 0);
        HubToken token(Path());
        // The mode is printed in decimal when a check fails: 0644 shows up as 420.
        ASSERT_TRUE(token.LoadOrCreate()) << mode;
        EXPECT_NE(token.Token().toLatin1(), known) << mode;
        EXPECT_TRUE(HubToken::WellFormed(token.Token())) << mode;
        EXPECT_TRUE(token.Notice().contains(QStringLiteral("read by others"))) << mode;
        EXPECT_FALSE(token.Notice().contains(QString::fromLatin1(known))) << mode;
        EXPECT_EQ(Mode(Path()), 0600) << mode;
    }
    // The owner's own file is kept as it is.
    WriteFile(Path(), known + '\n');
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0600), 0);
    HubToken kept(Path());
    ASSERT_TRUE(kept.LoadOrCreate());
    // The file ends in a line break but the token doesn't: the break is not part of what is
    // loaded.
    EXPECT_EQ(kept.Token().toLatin1(), known);
    EXPECT_TRUE(kept.Notice().isEmpty());
}

TEST(HubToken, SameToken)
{
    // The unequal pairs differ in the last character, in the first, or in length, in both
    // directions. A comparison that looked only at the shorter length would fail on the fourth and
    // fifth rows.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", true},
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdee", false},
        {"1123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", false},
        {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdef", "0123456789abcdef0123456789abcdef", false},
        {"", "0123456789abcdef0123456789abcdef", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HubToken::SameToken(QByteArray(c.a), QByteArray(c.b)), c.same)
            << c.a << " / " << c.b;
}

TEST(HubOptions, CommandLine)
{
    const struct {
        QStringList parameters;
        QString error; // a part of it; empty: parsed
        QString address;
        quint16 port;
    } cases[] = {
        {{}, {}, "127.0.0.1", 8413},
        {{"--listen", "0.0.0.0:9000"}, {}, "0.0.0.0", 9000},
        {{"--listen=[::1]:8080"}, {}, "::1", 8080},
        {{"--listen", "localhost:1"}, {}, "127.0.0.1", 1},
        {{"--listen", "::1:8080"}, "--listen ::1:8080 is not HOST:PORT", {}, 0},
        {{"--listen", "[127.0.0.1]:80"}, "is not HOST:PORT", {}, 0},
        {{"--listen", "127.0.0.1"}, "is not HOST:PORT", {}, 0},
        {{"--listen", "127.0.0.1:70000"}, "is not HOST:PORT", {}, 0},
        {{"--listen", "127.0.0.1:+80"}, "is not HOST:PORT", {}, 0},
        {{"--listen", "pvr.example:80"}, "is not HOST:PORT", {}, 0},
        {{"--listen"}, "--listen needs HOST:PORT", {}, 0},
        {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together", {}, 0},
        {{"--tls-key", "k.pem"}, "--tls-cert and --tls-key go together", {}, 0},
        {{"--profile"}, "--profile needs", {}, 0},
        {{"--verbose"}, "unknown option --verbose", {}, 0},
    };
    for (const auto& c : cases) {
        QString error;
        const auto options = HubOptions::Parse(c.parameters, &error);
        // Adds the row's command line to each failure message, as the checks themselves don't show
        // which row they belong to.
        SCOPED_TRACE(c.parameters.join(' ').toStdString());
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(options);
            EXPECT_TRUE(error.startsWith(QStringLiteral("kavelo-hub: ")));
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            // A refused command line yields no options, so the checks below would have nothing to
            // dereference.
            continue;
        }
        ASSERT_TRUE(options) << error.toStdString();
        EXPECT_EQ(options->address, QHostAddress(c.address));
        EXPECT_EQ(options->port, c.port);
    }

    // Covers both spellings of an option with a value, "--tls-cert c.pem" and "--tls-key=k.pem",
    // and shows that --help doesn't keep the others from being read. The error pointer may be
    // null.
    const auto all = HubOptions::Parse({"--profile", "Living room", "--tls-cert", "c.pem",
                                        "--tls-key=k.pem", "--new-token", "--help"},
                                       nullptr);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->profile, QStringLiteral("Living room"));
    EXPECT_EQ(all->tlsCert, QStringLiteral("c.pem"));
    EXPECT_EQ(all->tlsKey, QStringLiteral("k.pem"));
    EXPECT_TRUE(all->newToken);
    EXPECT_TRUE(all->help);
}

TEST(HubOptions, ChoosesTheProfile)
{
    QList<ConnectionProfile> profiles;
    // The order matters, as profiles are also chosen by position from 1: Bedroom is number 3, and
    // the profile named "2" is number 4.
    for (const char* name : {"Living room", "living ROOM", "Bedroom", "2"}) {
        ConnectionProfile profile;
        profile.profileName = QString::fromLatin1(name);
        profiles.append(profile);
    }
    // A name is tried before a number: "2" finds the fourth profile by name, not the second by
    // position, while "3" matches no name and so takes the third. "-1" is treated as a name, as
    // its error message shows, but "0" as a number out of range.
    const struct {
        QString wanted;
        QString chosen; // empty: none, with the error
        QString error;
    } cases[] = {
        {"", "Living room", {}},
        {"living ROOM", "living ROOM", {}}, // exact before ignoring case
        {"BEDROOM", "Bedroom", {}},
        {"3", "Bedroom", {}},
        {"2", "2", {}}, // a name before a number
        {"1", "Living room", {}},
        {"5", {}, "kavelo-hub: no connection profile number 5; there are 4"},
        {"0", {}, "kavelo-hub: no connection profile number 0; there are 4"},
        {"-1", {}, "kavelo-hub: no connection profile named '-1'"},
        {"Kitchen", {}, "kavelo-hub: no connection profile named 'Kitchen'"},
    };
    for (const auto& c : cases) {
        QString error;
        const auto chosen = HubOptions::ChooseProfile(profiles, c.wanted, &error);
        SCOPED_TRACE(c.wanted.toStdString());
        if (c.chosen.isEmpty()) {
            EXPECT_FALSE(chosen);
            // Compares the whole message, unlike the command line test, which looks for a part of
            // it.
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_TRUE(chosen) << error.toStdString();
            EXPECT_EQ(chosen->profileName, c.chosen);
        }
    }
    QString error;
    // With no profiles at all the message says to create one, whatever would have been wanted.
    EXPECT_FALSE(HubOptions::ChooseProfile({}, {}, &error));
    EXPECT_EQ(error, QStringLiteral("kavelo-hub: no connection profile; create one in Kavelo"));
}

TEST(HubOptions, ReadsKavelosStoreAndNeverWritesIt)
{
    QTemporaryDir dir;
    ProgramEnvironment environment;
    // Both stores are pointed into the temporary directory, so the test neither reads nor changes
    // the user's own profiles.
    environment.profilesIniPath = dir.filePath(QStringLiteral("KaveloProfiles.ini"));
    environment.registryFile = dir.filePath(QStringLiteral("Sorbel/Kavelo.reg"));
    QString error;
    // Having no profiles yet is an ordinary case: the list is simply empty.
    EXPECT_TRUE(HubOptions::LoadProfiles(environment, &error).isEmpty());

    ProfileStore store = environment.Profiles();
    for (const char* name : {"First", "Second"}) {
        ConnectionProfile profile;
        profile.profileName = QString::fromLatin1(name);
        profile.pwdHash = 0x1234;
        store.AppendProfile(profile);
    }
    // Exporting puts the profiles in the ini file as well, so there is content in it that loading
    // could disturb.
    ASSERT_TRUE(store.ExportProfilesToIni());
    // Both files are kept byte for byte before loading and compared afterwards, so even a rewrite
    // with the same profiles in another form would be noticed.
    const QByteArray ini = ReadFile(environment.profilesIniPath);
    const QByteArray registry = ReadFile(environment.registryFile, "missing");

    const QList<ConnectionProfile> loaded = HubOptions::LoadProfiles(environment, &error);
    // Asserted rather than expected, because the next line indexes the second element.
    ASSERT_EQ(loaded.size(), 2) << error.toStdString();
    EXPECT_EQ(loaded[1].profileName, QStringLiteral("Second"));
    EXPECT_EQ(ReadFile(environment.profilesIniPath), ini);
    EXPECT_EQ(ReadFile(environment.registryFile, "missing"), registry);
}

} // namespace
