// What one Set of a remembered folder costs the settings store: the file read and checked, the
// new text composed under the lock, written whole beside the file, synced and renamed over it.
// The folder is $ROVIK_BENCH_DIR when set (to compare a tmpfs with a disk), else the test HOME.

#include "../../BenchmarkSmoke.h"
#include "rvsettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString configRoot()
{
    const char* chosen = std::getenv("ROVIK_BENCH_DIR");
    return QString::fromLocal8Bit(chosen && *chosen ? chosen : std::getenv("HOME")) + "/bench-config";
}

// The store over a settings folder of this run's own, made once for the process.
RVKSettings* store()
{
    static RVKSettings* made = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configRoot()));
        return RVKSettings::getInstance();
    }();
    return made;
}

// "RuRuvor.ini" with the store's keys and a user's section, `size` bytes in all.
void writeMainFile(qint64 size)
{
    const QString path = configRoot() + "/Corvane Technologies/RURuvor/RuRuvor.ini";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    QByteArray contents = file.readAll();
    file.close();
    const int user = contents.indexOf("\n[User]\n");
    if (user >= 0)
        contents.truncate(user + 1);
    contents += "[User]\n";
    for (int line = 0; contents.size() < size; ++line)
        contents += "note" + QByteArray::number(line) + "=" + QByteArray(qMax(1, int(qMin<qint64>(70, size - contents.size() - 12))), 'n') + "\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        std::abort();
}

void SetOfAFolder(benchmark::State& state)
{
    RVKSettings* settings = store();
    writeMainFile(state.range(0));
    const QString folders[2] = {QDir::homePath(), QDir::tempPath()};
    int turn = 0;
    for (auto _ : state)
        settings->Set("Directory", "fileAccessFileDir", folders[turn++ % 2]);
    state.SetLabel(QFile::encodeName(configRoot()).toStdString());
}

} // namespace

BENCHMARK(SetOfAFolder)->Arg(1024)->Arg(benchmarkSize(900 * 1024, 4 * 1024))->Unit(benchmark::kMillisecond);
