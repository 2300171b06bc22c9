#pragma once
#include <QLineEdit>

class QToolButton;

// A text field with an embedded button: a search image while empty, a clear button otherwise.
class RVKSearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit RVKSearchLineEdit(QWidget* parent = nullptr);
    ~RVKSearchLineEdit() override;

    QString styleSheetForCurrentState() const;
    QString buttonStyleSheetForCurrentState() const;
    QToolButton* button() const { return searchButton; }

public slots:
    void updateSearchButton(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int frameWidth() const;

    QToolButton* searchButton;
};
