// Texts in the camera system's two-call form, from a stand-in for the camera system that answers
// what a faulty one might: a full buffer without a terminator, absurd lengths, failing calls.

#include "KstText.h"

#include <QtTest>

#include <cstring>
#include <functional>

namespace {

// Reports `length`, then writes `written` into the buffer (at most the size it is given) and
// reports `reported` back; `secondResult` is the code of the second call.
struct StandIn
{
    uint32_t length = 0;
    QByteArray written;
    uint32_t reported = 0;
    KstErrorType secondResult = 0;
    int calls = 0;
    uint32_t sizeGiven = 0;

    KstErrorType operator()(char* buffer, uint32_t& size)
    {
        ++calls;
        if (!buffer) {
            size = length;
            return 0;
        }
        sizeGiven = size;
        std::memcpy(buffer, written.constData(), std::min<size_t>(size, size_t(written.size())));
        size = reported;
        return secondResult;
    }
};

}  // namespace

class KstTextTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void KstTextTest::answers_data()
{
    QTest::addColumn<uint>("length");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("secondResult");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("text");

    const QString untouched = QStringLiteral("<untouched>");
    QTest::newRow("terminated") << 5u << QByteArray("HX-25", 6) << 0 << 0 << 2 << "HX-25";
    QTest::newRow("UTF-8") << 7u << QByteArray("Kam\xc3\xa9ra", 8) << 0 << 0 << 2 << QString::fromUtf8("Kam\xc3\xa9ra");
    // All length + 1 bytes filled: the text is what was written, never more.
    QTest::newRow("no terminator") << 4u << QByteArray("ABCDE") << 0 << 0 << 2 << "ABCDE";
    QTest::newRow("zero inside") << 6u << QByteArray("AB\0CDEF", 7) << 0 << 0 << 2 << "AB";
    QTest::newRow("shorter than reported") << 9u << QByteArray("AB") << 0 << 0 << 2 << "AB";
    QTest::newRow("empty") << 0u << QByteArray() << 0 << 0 << 1 << "";
    QTest::newRow("second call fails") << 3u << QByteArray("abc") << int(KstErrorMoreData) << int(KstErrorMoreData)
                                       << 2 << untouched;
    QTest::newRow("longest") << kMaxKstTextLength << QByteArray(int(kMaxKstTextLength), 'x') << 0 << 0 << 2
                             << QString(int(kMaxKstTextLength), 'x');
    QTest::newRow("one longer") << kMaxKstTextLength + 1 << QByteArray() << 0 << int(KstErrorInvalidValue) << 1
                                << untouched;
    QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << QByteArray() << 0 << int(KstErrorInvalidValue) << 1 << untouched;
}

void KstTextTest::answers()
{
    QFETCH(uint, length);
    QFETCH(QByteArray, written);
    QFETCH(int, secondResult);
    QFETCH(int, result);
    QFETCH(int, calls);
    QFETCH(QString, text);

    StandIn sdk;
    sdk.length = length;
    sdk.written = written;
    sdk.reported = length;
    sdk.secondResult = KstErrorType(secondResult);
    QString read = QStringLiteral("<untouched>");
    QCOMPARE(int(readKstText(std::ref(sdk), read)), result);
    QCOMPARE(sdk.calls, calls);
    QCOMPARE(read, text);
    if (calls == 2)
        QCOMPARE(sdk.sizeGiven, length + 1u);
}

QTEST_GUILESS_MAIN(KstTextTest)
#include "tst_ksttext.moc"
