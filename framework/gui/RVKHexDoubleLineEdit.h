#pragma once
#include <QLineEdit>

// A field for a hexadecimal literal with the prefix 0x or a decimal number with at most one
// decimal point.
class RVKHexDoubleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RVKHexDoubleLineEdit(QWidget* parent = nullptr);
    ~RVKHexDoubleLineEdit() override;

    // Whether the text holds a hexadecimal literal (0x and 1 to 8 digits, case ignored).
    bool isHex() const;
};
