#include "defmatchtable.h"

#include "DefPixReference.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#ifdef DEFPIX_WITH_SETTINGS_STORE
#include "rvsettings.h"
#endif

namespace {

// A settings file with the given INI text, as a user might have edited it.
class IniFile
{
public:
    explicit IniFile(const QByteArray& text)
    {
        QFile file(dir.filePath("deffmatch.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        settings = std::make_unique<QSettings>(file.fileName(), QSettings::IniFormat);
    }
    QSettings* get() { return settings.get(); }

private:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
};

// One group: rows a to e (five cells each, comma-separated) and the code f.
QByteArray group(const char* name, const char* rows[5], const char* code)
{
    QByteArray text = QByteArray("[") + name + "]\n";
    const char* keys = "abcde";
    for (int i = 0; i < 5; ++i)
        text += QByteArray(1, keys[i]) + "=" + rows[i] + "\n";
    return text + "f=" + code + "\n";
}

const char* kIsolated[5] = {"-1, -1, -1, -1, -1", "-1, 0, 0, 0, -1", "-1, 0, 1, 0, -1",
                            "-1, 0, 0, 0, -1", "-1, -1, -1, -1, -1"};
const char* kAny[5] = {"-1, -1, -1, -1, -1", "-1, -1, -1, -1, -1", "-1, -1, 1, -1, -1",
                       "-1, -1, -1, -1, -1", "-1, -1, -1, -1, -1"};

// A random table: cells that must be a defect, good, either, or are no number or out of range,
// rows of four to six cells, codes that are no number or negative.
QByteArray randomTable(std::mt19937& rng)
{
    const char* cells[] = {"-1", "-1", "-1", "0", "0", "1", "1", "2", "x"};
    const char* codes[] = {"101", "102", "111", "112", "abc", "-5", "113"};
    QByteArray text;
    const int groups = int(rng() % 8);
    for (int g = 0; g < groups; ++g) {
        text += "[G" + QByteArray::number(g) + "]\n";
        for (char key : {'a', 'b', 'c', 'd', 'e'}) {
            text += QByteArray(1, key) + "=";
            const int count = rng() % 10 == 0 ? 4 + int(rng() % 3) : 5;
            for (int c = 0; c < count; ++c) {
                // The centre is a defect in every pattern; ask for it mostly so.
                const bool centre = key == 'c' && c == 2;
                text += (c ? ", " : "") + QByteArray(centre && rng() % 4 ? "1" : cells[rng() % 9]);
            }
            text += "\n";
        }
        text += QByteArray("f=") + codes[rng() % 7] + "\n";
    }
    return text;
}

// Random positions in a few clusters: in the middle and at the borders of the 1280 x 1024
// sensor, beyond it, and at both ends of the coordinate range.
std::vector<t_defpix> randomDefects(std::mt19937& rng, unsigned count)
{
    const uint32_t centres[][2] = {{640, 512}, {1, 1}, {1278, 1022}, {1279, 0}, {0, 1023},
                                   {1500, 10}, {0xFFFFFFFFu, 3}, {2, 0xFFFFFFFEu}};
    std::vector<t_defpix> list;
    for (unsigned i = 0; i < count; ++i) {
        const auto& c = centres[rng() % 8];
        // Around the centre by up to 3 pixels, clamped to the coordinate range.
        const auto near = [&rng](uint32_t v) {
            const int64_t n = int64_t(v) + int64_t(rng() % 7) - 3;
            return uint32_t(std::clamp<int64_t>(n, 0, 0xFFFFFFFFll));
        };
        list.push_back({near(c[0]), near(c[1]), rng() % 3 ? 0u : 7u});
    }
    return list;
}

std::vector<uint32_t> typesAfterClassify(const DefMatchTable& table, std::vector<t_defpix> list)
{
    table.classify(list.data(), unsigned(list.size()));
    std::vector<uint32_t> types;
    for (const t_defpix& d : list)
        types.push_back(d.type);
    return types;
}

// The default table's answers, whichever run read it.
void expectDefaultCodes(const DefMatchTable& table)
{
    // The same as a search of the whole list, on clusters of every shape.
    std::mt19937 rng(43);
    for (int round = 0; round < 50; ++round) {
        std::vector<t_defpix> fast = randomDefects(rng, 150);
        std::vector<t_defpix> slow = fast;
        table.classify(fast.data(), unsigned(fast.size()));
        reference::classify(table.entries(), slow.data(), unsigned(slow.size()));
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i].type, slow[i].type) << "round " << round << " defect " << i;
    }
    ASSERT_EQ(table.entries().size(), 34);
    // An isolated defect: the first entry (clean 3x3 ring) gives 111.
    EXPECT_EQ(typesAfterClassify(table, {{640, 512, 0}}), std::vector<uint32_t>{111});
    // A horizontal pair: the left one matches entry 05, the right one entry 06, both 112.
    EXPECT_EQ(typesAfterClassify(table, {{640, 512, 0}, {641, 512, 0}}),
              (std::vector<uint32_t>{112, 112}));
    // Three in a row: entries 05, 07 and 06.
    EXPECT_EQ(typesAfterClassify(table, {{2, 512, 0}, {3, 512, 0}, {4, 512, 0}}),
              (std::vector<uint32_t>{112, 112, 112}));
    // At x = 0 the border marks fill the ring's left column, so the defect is no longer
    // isolated; at x = 1 they lie in the outer ring only.
    EXPECT_EQ(typesAfterClassify(table, {{0, 512, 0}, {1, 300, 0}}),
              (std::vector<uint32_t>{112, 111}));
}

} // namespace

TEST(DefMatchTable, ClassifiesAsTheSearchOfTheWholeListDid)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 400; ++round) {
        IniFile ini(randomTable(rng));
        DefMatchTable table;
        table.read(ini.get());
        // Positions may repeat: a list read before repeats were refused, or built by hand.
        const std::vector<t_defpix> list = randomDefects(rng, rng() % 80);
        std::vector<t_defpix> fast = list;
        std::vector<t_defpix> slow = list;
        table.classify(fast.data(), unsigned(fast.size()));
        reference::classify(table.entries(), slow.data(), unsigned(slow.size()));
        for (size_t i = 0; i < list.size(); ++i)
            ASSERT_EQ(fast[i].type, slow[i].type) << "round " << round << " defect " << i;

        // Single patterns, also with values that no neighbourhood has.
        for (int p = 0; p < 20; ++p) {
            int pattern[5][5];
            for (auto& row : pattern)
                for (int& cell : row)
                    cell = rng() % 12 == 0 ? int(rng() % 4) - 1 : int(rng() % 2);
            ASSERT_EQ(table.match(pattern), reference::match(table.entries(), pattern))
                << "round " << round;
        }
        if (!list.empty()) {
            const unsigned index = unsigned(rng() % list.size());
            int fastPattern[5][5];
            int slowPattern[5][5];
            DefMatchTable::neighbourhood(list.data(), unsigned(list.size()), index, fastPattern);
            reference::neighbourhood(list.data(), unsigned(list.size()), index, slowPattern);
            ASSERT_EQ(std::memcmp(fastPattern, slowPattern, sizeof fastPattern), 0) << round;
        }
    }
}

TEST(DefMatchNeighbourhood, SensorBordersAndNeighboursAreMarked)
{
    struct Case
    {
        uint32_t x;
        uint32_t y;
        const char* rows[5];
    };
    // Single defects: only the border marks and the centre.
    const Case cases[] = {
        {640, 512, {"00000", "00000", "00100", "00000", "00000"}},
        {0, 512, {"11000", "11000", "11100", "11000", "11000"}},
        {1, 1, {"11111", "10000", "10100", "10000", "10000"}},
        {1278, 1022, {"00001", "00001", "00101", "00001", "11111"}},
        {1279, 1023, {"00011", "00011", "00111", "11111", "11111"}},
        // Only the 1280 x 1024 sensor has borders: wider sensors get none.
        {1500, 10, {"00000", "00000", "00100", "00000", "00000"}},
        {1280, 1024, {"00000", "00000", "00100", "00000", "00000"}},
    };
    for (const Case& c : cases) {
        const t_defpix list[] = {{c.x, c.y, 0}};
        int pattern[5][5];
        DefMatchTable::neighbourhood(list, 1, 0, pattern);
        for (int r = 0; r < 5; ++r)
            for (int col = 0; col < 5; ++col)
                EXPECT_EQ(pattern[r][col], c.rows[r][col] - '0')
                    << c.x << "," << c.y << " row " << r << " column " << col;
    }

    // Neighbours within two pixels count, farther ones and far-apart coordinates do not.
    const t_defpix list[] = {{100, 100, 0}, {98, 98, 0}, {102, 101, 0}, {103, 100, 0},
                             {100, 97, 0},  {0xFFFFFFFFu, 100, 0}, {100, 0xFFFFFFFEu, 0}};
    int pattern[5][5];
    DefMatchTable::neighbourhood(list, 7, 0, pattern);
    const char* expected[5] = {"10000", "00000", "00100", "00001", "00000"};
    for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(pattern[r][col], expected[r][col] - '0') << "row " << r << " column " << col;
    // Far from 0 in unsigned terms, 0xFFFFFFFF is no neighbour of 0.
    const t_defpix wrap[] = {{0, 500, 0}, {0xFFFFFFFFu, 500, 0}};
    DefMatchTable::neighbourhood(wrap, 2, 0, pattern);
    EXPECT_EQ(pattern[2][1], 1); // the left border mark, not the far defect
    EXPECT_EQ(pattern[2][3], 0);
}

TEST(DefMatchTable, FirstMatchingEntryWinsAndTheListOrderDoesNotMatter)
{
    IniFile ini(group("DefMatch00", kIsolated, "111") + group("DefMatch01", kAny, "105"));
    DefMatchTable table;
    table.read(ini.get());
    ASSERT_EQ(table.entries().size(), 2);
    // (12, 13) has (11, 11) in its outer ring only: isolated.
    const std::vector<t_defpix> cluster = {{10, 10, 0}, {11, 11, 0}, {50, 50, 0}, {12, 13, 7}};
    const std::vector<uint32_t> forward = typesAfterClassify(table, cluster);
    EXPECT_EQ(forward, (std::vector<uint32_t>{105, 105, 111, 111}));
    std::vector<t_defpix> reversed(cluster.rbegin(), cluster.rend());
    std::vector<uint32_t> backward = typesAfterClassify(table, reversed);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

TEST(DefMatchTable, MalformedTablesNeverGiveACode)
{
    const char* fourCells[5] = {"-1, -1, -1, -1", "-1, -1, -1, -1, -1", "-1, -1, 1, -1, -1",
                                "-1, -1, -1, -1, -1", "-1, -1, -1, -1, -1"};
    const char* wordCells[5] = {"any, x, -1, -1, -1", "-1, -1, -1, -1, -1", "-1, -1, 1, ?, -1",
                                "-1, -1, -1, -1, -1", "-1, -1, -1, -1, -1"};
    // A cell of 2 asks for what no pattern holds.
    const char* twoCells[5] = {"-1, -1, -1, -1, -1", "2, -1, -1, -1, -1", "-1, -1, 1, -1, -1",
                               "-1, -1, -1, -1, -1", "-1, -1, -1, -1, -1"};
    struct Case
    {
        const char* what;
        QByteArray ini;
        int entries;
        uint32_t type; // of an isolated defect that had type 7
        bool usable;   // what read() says: some group can give a code
    };
    const Case cases[] = {
        {"a row of four cells never matches",
         group("A", fourCells, "101") + group("B", kAny, "102"), 2, 102, true},
        {"cells that are no numbers match anything", group("A", wordCells, "103"), 1, 103, true},
        {"a code that is no number keeps the type",
         group("A", kAny, "abc") + group("B", kAny, "104"), 2, 7, true},
        {"a group of seven keys empties the table",
         group("A", kAny, "101") + group("B", kAny, "102") + "g=1\n", 0, 7, false},
        {"a group of five keys empties the table", "[A]\na=1\nb=1\nc=1\nd=1\ne=1\n", 0, 7, false},
        {"an empty file gives an empty table", "", 0, 7, false},
        {"comments only", "; [DefMatch00]\n;a=-1, -1, -1, -1, -1\n", 0, 7, false},
        {"groups that never give a code",
         group("A", fourCells, "101") + group("B", kAny, "abc") + group("C", kAny, "-3")
             + group("D", twoCells, "105"),
         4, 7, false},
    };
    for (const Case& c : cases) {
        IniFile ini(c.ini);
        DefMatchTable table;
        EXPECT_EQ(table.read(ini.get()), c.usable) << c.what;
        EXPECT_EQ(table.entries().size(), c.entries) << c.what;
        EXPECT_EQ(typesAfterClassify(table, {{400, 400, 7}}), std::vector<uint32_t>{c.type})
            << c.what;
    }

    // A null settings object leaves the table as it was.
    IniFile ini(group("A", kAny, "101"));
    DefMatchTable table;
    table.read(ini.get());
    table.read(nullptr);
    EXPECT_EQ(table.entries().size(), 1);
}

// A value QSettings would decode from a data stream (here a list claiming 2^31 items, which
// makes it throw) gives no table, also when the file was edited after the object first read it.
TEST(DefMatchTable, FileQSettingsCannotReadSafelyGivesNoTable)
{
    const QByteArray spoiled = group("DefMatch00", kAny, "@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)");
    IniFile ini(group("DefMatch00", kAny, "111"));
    DefMatchTable table;
    table.read(ini.get());
    ASSERT_EQ(table.entries().size(), 1);

    QFile file(ini.get()->fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(spoiled);
    file.close();
    table.read(ini.get());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(typesAfterClassify(table, {{400, 400, 7}}), std::vector<uint32_t>{7});

    IniFile fromTheStart(spoiled);
    table.read(fromTheStart.get());
    EXPECT_TRUE(table.isEmpty());
}

TEST(DefMatchTable, CodeWrittenAsANumberInThisRunIsAOneElementList)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("deffmatch.ini"), QSettings::IniFormat);
    settings.beginGroup("DefMatch00");
    for (const char* key : {"a", "b", "c", "d", "e"})
        settings.setValue(key, QStringList{"-1", "-1", "-1", "-1", "-1"});
    settings.setValue("f", 113);
    settings.endGroup();
    DefMatchTable table;
    table.read(&settings);
    ASSERT_EQ(table.entries().size(), 1);
    EXPECT_EQ(table.entries()[0][5], QStringList{"113"});
    EXPECT_EQ(typesAfterClassify(table, {{5, 5, 0}}), std::vector<uint32_t>{113});
}

#ifdef DEFPIX_WITH_SETTINGS_STORE
TEST(DefMatchTable, DefaultTableClassifiesOnTheFirstRunAndLater)
{
    // The first use of the store writes the default file in this test's fresh home.
    QSettings* firstRun = RVKSettings::getInstance()->deffMatch;
    ASSERT_NE(firstRun, nullptr);
    DefMatchTable first;
    first.read(firstRun);
    expectDefaultCodes(first);

    // A later start reads the same table back from the file.
    QSettings laterRun(firstRun->fileName(), QSettings::IniFormat);
    DefMatchTable later;
    later.read(&laterRun);
    EXPECT_EQ(later.entries(), first.entries());
    expectDefaultCodes(later);
}
#endif
