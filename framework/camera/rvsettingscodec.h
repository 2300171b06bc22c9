#pragma once

#include <QTextCodec>

// The text encoding of the settings store's INI files: UTF-8 both ways, such that whatever
// QSettings writes reads back as it was.
//
// QSettings encodes a value one UTF-16 unit at a time, so each half of a character beyond the
// Basic Multilingual Plane comes alone: it is written as the three bytes of its own code unit,
// and read back so, beside the four-byte form an editor writes. A byte that begins no UTF-8
// sequence is read as the Latin-1 character of that value, as the store read every byte before
// its files were UTF-8, and is written back in UTF-8.
class RVKSettingsCodec : public QTextCodec
{
public:
    // The one instance; QTextCodec keeps it for the life of the process.
    static QTextCodec* instance();

    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override;
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override;

private:
    RVKSettingsCodec() = default;
};
