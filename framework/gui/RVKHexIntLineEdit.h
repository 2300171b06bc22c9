#pragma once
#include <QLineEdit>

// A field for a whole number: a hexadecimal literal with the prefix 0x or decimal digits.
class RVKHexIntLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RVKHexIntLineEdit(QWidget* parent = nullptr);
    ~RVKHexIntLineEdit() override;

    // Whether the text holds a hexadecimal literal (0x and 1 to 8 digits, case ignored).
    bool isHex() const;
};
