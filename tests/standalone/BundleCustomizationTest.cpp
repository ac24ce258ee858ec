/*
 * Exercises the steps that turn a copy of the program bundle into one for a single group:
 * rewriting the property list, drawing the icon, storing the group's configuration and registering
 * the installed result. Each test starts from a small program bundle or a lone file in the
 * fixture's home folder, calls one step and reads the files back from disk. The steps return an
 * empty failure on success, hence the many checks that expect false. A tile source given to
 * manager(...) stays in use for the later manager() calls of that test.
 */
#include "standalone/AgentGroupConfig.h"
#include "standalone/IcnsWriter.h"
#include "standalone/StandaloneFixture.h"
#include "store/UuidText.h"

#include <QImageReader>
#include <QtEndian>

#include <sys/stat.h>

namespace pellora {
namespace {

using platform::PropertyList;

class BundleCustomizationTest : public test::StandaloneTest {
protected:
    // Throws if a file to be copied already exists at the target, because no overwrite option is
    // given. Callers therefore clear the target folder first.
    static void copyProgramBundleFrom(const QString& from, const QString& to) {
        std::filesystem::copy(QFile::encodeName(from).toStdString(),
                              QFile::encodeName(to).toStdString(),
                              std::filesystem::copy_options::recursive);
    }

    // A loose file outside any bundle, so the rewrite can be tested on contents that the program
    // bundle does not have.
    QString plistPath() const { return home.path(QStringLiteral("Info.plist")); }

    void writePlist(const PropertyList& plist) { test::writeBytes(plistPath(), *plist.toXml()); }
};

TEST_F(BundleCustomizationTest, InfoPlistGetsTheGroupsIdentityAndKeepsEveryOtherKey) {
    const QString bundle = useSmallProgramBundle();
    // Read before any key is added, so it can serve as the base of the expected result.
    const PropertyList::Dictionary original = *infoOf(bundle);
    PropertyList::Dictionary input = original;
    // This key is not put into the expected dictionary below, so the rewrite has to drop it. The
    // multiple-instances key is set to true here and must come back as false, while the nested
    // dictionary must come through as it is.
    input[QStringLiteral("CFBundleIconName")] = "AppIcon";
    input[QStringLiteral("LSMultipleInstancesProhibited")] = true;
    input[QStringLiteral("Nested")] = PropertyList::Dictionary{{QStringLiteral("k"), 3}};
    writePlist(input);

    // U+0001 is not allowed in XML 1.0, so it has to be replaced before the name is written. The
    // emoji lies beyond U+FFFF and takes two UTF-16 units in a QString. It must not be mistaken
    // for bad characters.
    AppGroup group =
        AppGroup::created(QStringLiteral("Bad\x01name \U0001F600"), QStringLiteral("x"));
    ASSERT_FALSE(StandaloneGroupManager::rewriteInfoPlist(plistPath(), group));

    const PropertyList::Dictionary written = *PropertyList::readFile(plistPath())->toDictionary();
    // The whole dictionaries are compared, so a key that is lost, added or changed by accident
    // fails the test as surely as a wrong identity.
    PropertyList::Dictionary expected = original;
    expected[QStringLiteral("Nested")] = PropertyList::Dictionary{{QStringLiteral("k"), 3}};
    expected[QStringLiteral("CFBundleIdentifier")] =
        StandaloneGroupManager::agentBundleIdentifier(group);
    // One bad character becomes one U+FFFD, and the rest of the name keeps its place.
    expected[QStringLiteral("CFBundleName")] = QStringLiteral("Bad\ufffdname \U0001F600");
    expected[QStringLiteral("CFBundleDisplayName")] = QStringLiteral("Bad\ufffdname \U0001F600");
    expected[QStringLiteral("LSMultipleInstancesProhibited")] = false;
    expected[QStringLiteral("CFBundleIconFile")] = "AppIcon";
    expected[QStringLiteral("PLBinaryStamp")] = StandaloneGroupManager::executableStamp();
    EXPECT_EQ(written, expected);
    // The comparison above calls the same function for its expected value, so it would pass even
    // if the stamp were the text \"unknown\". This check rules that out.
    EXPECT_NE(StandaloneGroupManager::executableStamp(), QStringLiteral("unknown"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(plistPath()).constData(), &status), 0);
    // The mask removes the file type bits. What remains must let everyone read the list and only
    // its owner write it.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(BundleCustomizationTest, InfoPlistThatIsNoDictionaryFailsTheBuild) {
    useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    // Two kinds of bad input are told apart. An array or a string is a well-formed property list
    // with the wrong root, which gives infoPlistInvalid. XML that breaks off halfway cannot be
    // parsed at all, and that error is passed on.
    const struct {
        QByteArray bytes;
        std::optional<StandaloneError::Kind> kind;
    } cases[] = {
        {*PropertyList(PropertyList::Array{PropertyList("a")}).toXml(),
         StandaloneError::Kind::infoPlistInvalid},
        {*PropertyList("just text").toXml(), StandaloneError::Kind::infoPlistInvalid},
        {"<plist><dict><key>", StandaloneError::Kind::passedOn},
    };
    for (const auto& c : cases) {
        test::writeBytes(plistPath(), c.bytes);
        const StandaloneFailure failure =
            StandaloneGroupManager::rewriteInfoPlist(plistPath(), group);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_FALSE(failure->description().isEmpty());
        // A refused list must not be half rewritten, so the bytes are compared with what was put
        // there.
        EXPECT_EQ(test::readBytes(plistPath()), c.bytes) << "left as it was";
    }
    // A file that is not there is reported in the same way as one that cannot be parsed.
    QFile::remove(plistPath());
    EXPECT_EQ(StandaloneGroupManager::rewriteInfoPlist(plistPath(), group)->kind(),
              StandaloneError::Kind::passedOn);
}

// The entries of an icon file: type and PNG bytes, checked against the lengths it states.
std::vector<std::pair<QByteArray, QByteArray>> icnsEntries(const QByteArray& file) {
    // Walks the file from entry to entry by the stated lengths. A file starts with an 8-byte
    // header, the magic and the total size, and each entry has its own 8-byte header of type and
    // length. Both lengths are big-endian and include their header.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    EXPECT_EQ(file.left(4), QByteArrayLiteral("icns"));
    EXPECT_EQ(qFromBigEndian<quint32>(file.constData() + 4), quint32(file.size()));
    qsizetype at = 8;
    // Needs room for a full entry header before reading one. An entry at offset 8 with length 108
    // has its PNG in the 100 bytes from offset 16, and the next entry begins at 116.
    while (at + 8 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at + 4);
        EXPECT_GE(length, 8u);
        EXPECT_LE(at + qsizetype(length), file.size());
        entries.emplace_back(file.mid(at, 4), file.mid(at + 8, length - 8));
        at += length;
    }
    // The loop also ends when one to seven stray bytes are left, which this comparison catches.
    EXPECT_EQ(at, file.size());
    return entries;
}

TEST_F(BundleCustomizationTest, IconFileHoldsSevenPngSizesAndABesideItPng) {
    const QString bundle = useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    std::vector<double> asked;
    const GroupTileImageSource tiles = test::flatTiles(QColor(30, 144, 255));
    // Notes each requested size before passing the request on. The lambda holds references to the
    // two locals above, so they have to outlive the writeIcon calls.
    manager([&](const AppGroup& g, double size) {
        asked.push_back(size);
        return tiles(g, size);
    });
    ASSERT_FALSE(manager().writeIcon(bundle, group));
    // Each size is drawn once, in ascending order. Seven requests for seven icon entries and a
    // separate PNG show that the PNG reuses an image already drawn.
    EXPECT_EQ(asked, (std::vector<double>{16, 32, 64, 128, 256, 512, 1024}));

    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    const auto entries = icnsEntries(test::readBytes(resources + QStringLiteral("/AppIcon.icns")));
    const std::pair<const char*, int> expected[] = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},
                                                    {"ic07", 128}, {"ic08", 256}, {"ic09", 512},
                                                    {"ic10", 1024}};
    // Must stop the test on a mismatch, since the loop below uses the same index for the expected
    // table.
    ASSERT_EQ(entries.size(), 7u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].first, QByteArray(expected[i].first));
        QImage image;
        ASSERT_TRUE(image.loadFromData(entries[i].second, "png"));
        EXPECT_EQ(image.size(), QSize(expected[i].second, expected[i].second));
        // Samples the middle of the top row, (8, 0) in the smallest image. The tile's colour there
        // shows that the drawing reaches the upper edge without a margin.
        EXPECT_EQ(image.pixelColor(expected[i].second / 2, 0), QColor(30, 144, 255));
    }
    // Qt's own reader takes the file as an icon.
    QImageReader reader(resources + QStringLiteral("/AppIcon.icns"));
    // Reading this format depends on an optional Qt image plugin, so the check is left out where
    // the plugin is not installed.
    if (reader.canRead()) {
        EXPECT_EQ(reader.imageCount(), 7);
    }

    // The PNG has a variable part in its name, so it is found by pattern. Finding exactly one also
    // makes front() valid below.
    const QStringList pngs = QDir(resources).entryList({QStringLiteral("AppIcon-*.png")});
    ASSERT_EQ(pngs.size(), 1);
    EXPECT_EQ(QImage(resources + QLatin1Char('/') + pngs.front()).size(), QSize(512, 512));

    // A second icon replaces the PNG under a new name.
    ASSERT_FALSE(manager().writeIcon(bundle, group));
    const QStringList again = QDir(resources).entryList({QStringLiteral("AppIcon-*.png")});
    // One match means that the earlier PNG was removed, and the different name that the new one
    // did not simply overwrite it.
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.front(), pngs.front());
}

TEST_F(BundleCustomizationTest, SizesThatCannotBeDrawnAreSkippedAndNoneFailsTheIcon) {
    const QString bundle = useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    const GroupTileImageSource tiles = test::flatTiles();
    // Spoils both ends of the range: 16 gets an image of 8 by 8 pixels, and 256, 512 and 1024 get
    // none. Only 32, 64 and 128 remain, which are the entries icp5, icp6 and ic07.
    manager([&](const AppGroup& g, double size) -> std::optional<QImage> {
        if (size == 16) {
            return QImage(8, 8, QImage::Format_ARGB32);  // the wrong size
        }
        if (size >= 256) {
            return std::nullopt;
        }
        return tiles(g, size);
    });
    // A partial set of sizes is still a success.
    ASSERT_FALSE(manager().writeIcon(bundle, group));
    const auto entries =
        icnsEntries(test::readBytes(bundle + QStringLiteral("/Contents/Resources/AppIcon.icns")));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().first, QByteArrayLiteral("icp5"));
    EXPECT_EQ(entries.back().first, QByteArrayLiteral("ic07"));

    // There is no such thing as an empty icon file: encoding gives no result when no usable entry
    // is left. In the second call 48 has no entry type and 16 has no bytes, so both drop out.
    EXPECT_FALSE(IcnsWriter::encode({}));
    EXPECT_FALSE(IcnsWriter::encode({{48, "png"}, {16, {}}}));
    EXPECT_FALSE(IcnsWriter::type(48));
}

TEST_F(BundleCustomizationTest, NoTileAtAllOrAnUnwritableFolderIsAnIconFailure) {
    const QString bundle = useSmallProgramBundle();
    const AppGroup group = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    // With every size refused there is nothing to encode. Unlike the partial set in the test
    // before, this has to be reported as a failure.
    manager([](const AppGroup&, double) -> std::optional<QImage> { return std::nullopt; });
    EXPECT_EQ(manager().writeIcon(bundle, group)->kind(), StandaloneError::Kind::iconRenderFailed);
    EXPECT_EQ(manager().writeIcon(home.path(QStringLiteral("missing.app")), group)->kind(),
              StandaloneError::Kind::iconRenderFailed);
}

TEST_F(BundleCustomizationTest, CustomizeWritesConfigAndIconAndDropsIntentsMetadata) {
    const QString bundle = useSmallProgramBundle();
    // Puts a file inside the folder, so dropping it takes a recursive removal.
    test::writeBytes(bundle + QStringLiteral("/Contents/Resources/Metadata.appintents/x.json"),
                     "{}");
    const AppGroup group = AppGroup::created(QStringLiteral("Work"), QStringLiteral("x"));
    // One call has to do all the steps, so the checks below look at the traces of each: the folder
    // gone, the configuration readable, the icon present and the identifier changed.
    ASSERT_FALSE(manager().customize(bundle, group));
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    EXPECT_FALSE(QFileInfo::exists(resources + QStringLiteral("/Metadata.appintents")));
    const std::optional<AgentGroupConfig> config =
        AgentGroupConfig::decode(test::readBytes(resources + QStringLiteral("/group-config.json")));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->group, group);
    EXPECT_TRUE(QFileInfo(resources + QStringLiteral("/AppIcon.icns")).isFile());
    EXPECT_EQ(infoOf(bundle)->at(QStringLiteral("CFBundleIdentifier")),
              PropertyList(StandaloneGroupManager::agentBundleIdentifier(group)));
}

TEST_F(BundleCustomizationTest, ABundleBelongsToAGroupOnlyAsARealFolderWithItsIdentifier) {
    const AppGroup group = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    // Same name and emoji as the first group, so the two can be told apart only by what is unique
    // to each group.
    const AppGroup other = AppGroup::created(QStringLiteral("G"), QStringLiteral("x"));
    // Builds the least that can be asked about: a Contents folder, with a property list holding
    // just the identifier. Without an identifier no list is written, which is the case of a bundle
    // that cannot say whose it is.
    auto bundleWith = [&](const QString& name, const std::optional<QString>& identifier) {
        const QString path = home.path(name);
        QDir().mkpath(path + QStringLiteral("/Contents"));
        if (identifier) {
            test::writeBytes(path + QStringLiteral("/Contents/Info.plist"),
                             *PropertyList(PropertyList::Dictionary{
                                               {QStringLiteral("CFBundleIdentifier"), *identifier}})
                                  .toXml());
        }
        return path;
    };
    const QString own =
        bundleWith(QStringLiteral("Own.app"), StandaloneGroupManager::agentBundleIdentifier(group));
    // Points at the bundle that does belong to the group. Following the link would give true, so
    // the expected false shows that the path itself is examined.
    QFile::link(own, home.path(QStringLiteral("Link.app")));
    test::writeBytes(home.path(QStringLiteral("File.app")), "x");
    const struct {
        QString path;
        bool owns;
    } cases[] = {
        {own, true},
        {home.path(QStringLiteral("Link.app")), false},
        {bundleWith(QStringLiteral("Other.app"),
                    StandaloneGroupManager::agentBundleIdentifier(other)),
         false},
        {bundleWith(QStringLiteral("Main.app"), QStringLiteral("com.ostrel.pellora")), false},
        {bundleWith(QStringLiteral("Bare.app"), std::nullopt), false},
        {home.path(QStringLiteral("File.app")), false},
        {home.path(QStringLiteral("Missing.app")), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StandaloneGroupManager::ownsBundle(group, c.path), c.owns)
            << c.path.toStdString();
    }
}

TEST_F(BundleCustomizationTest, DesktopEntryNamesTheGroupOrItsFileName) {
    const QString program = useSmallProgramBundle();
    // The control character is in a literal of its own because a hex escape takes in all hex
    // digits that follow, and the next letter, b, is one. A line break in the name is kept, while
    // a blank or empty name gives way to the file name.
    const struct {
        QString name;
        std::optional<QString> shown;  // the file name when absent
    } cases[] = {
        {QStringLiteral("Work"), QStringLiteral("Work")},
        {QStringLiteral("a\x01"
                        "b\nc"),
         QStringLiteral("a\ufffdb\nc")},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const AppGroup group = AppGroup::created(c.name, QStringLiteral("x"));
        const QString bundle = home.path(QStringLiteral("Installed.app"));
        // The folder is left over from the previous round, and copying onto its files would throw.
        QDir(bundle).removeRecursively();
        copyProgramBundleFrom(program, bundle);
        manager().finalizeInstall(bundle, group);
        const std::optional<platform::ApplicationRegistration> record =
            registry->record(StandaloneGroupManager::agentBundleIdentifier(group));
        ASSERT_TRUE(record);
        // The fallback is the text form of the group's id, so even a nameless group gets a label
        // that is not blank.
        EXPECT_EQ(record->name, c.shown.value_or(uuidString(group.id)));
        EXPECT_EQ(record->executablePath, bundle + QStringLiteral("/Contents/MacOS/Pellora"));
    }
}

}  // namespace
}  // namespace pellora
