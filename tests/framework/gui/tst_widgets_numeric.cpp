// Input rules of the numeric widgets: clamping with the balloon, German and English numbers,
// hexadecimal fields, the logarithmic slider, the slider boxes and the wheel-safe combo box.
#include "rvcustomwidgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace {
// Types text into a box's line edit and confirms it with Return, as a user would.
void typeAndConfirm(QAbstractSpinBox* box, const QString& text)
{
    // The keys go to the spin box's own line edit. A failing QVERIFY here returns only from this
    // helper, not from the calling test.
    QLineEdit* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    box->setFocus();
    // Selecting everything first makes the typed text replace the current value instead of being
    // inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Return finishes the edit. That is the moment the tests expect clamping and the balloon to
    // happen.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Shows a panel as the active window, so its children can take keyboard focus.
bool showActive(QWidget& panel)
{
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return false;
    // An exposed window need not be active. Without activating it, setFocus on its children may
    // not give them focus, and the focus checks would see nothing.
    QApplication::setActiveWindow(&panel);
    return true;
}

// The text is taken by value because QValidator::validate may rewrite it. The cursor goes at the
// end, as it would be after typing.
QValidator::State check(const QLineEdit& field, QString text)
{
    int pos = text.size();
    return field.validator()->validate(text, pos);
}
}  // namespace

class NumericWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RVKBalloonTip::hideBalloon(); }

    void stringToDouble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("comma") << "3,25" << 3.25 << true;
        QTest::newRow("point") << "3.25" << 3.25 << true;
        // "1.500" could be read either way; the German reading, 1500, is expected to win. "3.25",
        // which German grouping cannot read, still gives 3.25.
        QTest::newRow("german thousands first") << "1.500" << 1500.0 << true;
        QTest::newRow("negative") << "-0,5" << -0.5 << true;
        QTest::newRow("letters") << "abc" << 0.0 << false;
        QTest::newRow("empty") << "" << 0.0 << false;
    }
    void stringToDouble()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, ok);
        // parsed starts as the opposite of the expected flag, so the comparison below only passes
        // if StringToDouble really writes it.
        bool parsed = !ok;
        QCOMPARE(StringToDouble(text, &parsed), value);
        QCOMPARE(parsed, ok);
        QCOMPARE(StringToDouble(text), value);  // the flag is optional
    }

    void spinBoxClamps_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("above") << "" << "250" << 100 << "100" << true;
        QTest::newRow("below") << "" << "-7" << 0 << "0" << true;
        QTest::newRow("inside") << "" << "42" << 42 << "42" << false;
        // A typed suffix is accepted in any letter case. It is shown again in the box's own
        // spelling, " ms".
        QTest::newRow("suffix kept") << " ms" << "250 ms" << 100 << "100 ms" << true;
        QTest::newRow("suffix any case") << " ms" << "250 MS" << 100 << "100 ms" << true;
    }
    void spinBoxClamps()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, shown);
        QFETCH(bool, balloon);
        QWidget panel;
        // The box gets a parent panel so showActive can make it focusable. The panel owns the box
        // and deletes it.
        auto* box = new RVKSpinBox(&panel);
        box->setRange(0, 100);
        box->setValue(50);
        box->setSuffix(suffix);
        box->move(20, 30);
        QVERIFY(showActive(panel));

        typeAndConfirm(box, typed);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->text(), shown);
        // The balloon is expected only when the typed value had to be clamped, never for a value
        // inside the range.
        QCOMPARE(RVKBalloonTip::isVisible(), balloon);
        if (!balloon)
            return;
        RVKBalloonTip* tip = RVKBalloonTip::current();
        QCOMPARE(tip->title(), QString("Invalid Value"));
        // The message joins both bounds with no space after either colon.
        QCOMPARE(tip->message(), QString("Minimum:0 Maximum:100"));
        QCOMPARE(tip->icon(), QSystemTrayIcon::Critical);

        // The balloon follows only the clamped edit: confirming again shows nothing new.
        RVKBalloonTip::hideBalloon();
        emit box->editingFinished();
        QVERIFY(!RVKBalloonTip::isVisible());
    }

    void balloonPointsBelowTheBox()
    {
        QWidget panel;
        panel.resize(300, 200);
        auto* box = new RVKSpinBox(&panel);
        box->setRange(0, 100);
        box->move(20, 30);
        QVERIFY(showActive(panel));
        typeAndConfirm(box, "250");
        RVKBalloonTip* tip = RVKBalloonTip::current();
        QVERIFY(tip);
        // The box sits at (20, 30), so the target is 5 pixels right of its left edge, on its
        // bottom edge, mapped to screen coordinates.
        const QPoint target = panel.mapToGlobal(QPoint(25, 30 + box->height()));
        // Arrow on top and left: the balloon hangs below the point, 18 pixels to its left.
        QCOMPARE(tip->pos(), QPoint(target.x() - 18, target.y()));
    }

    void doubleSpinBoxReadsGermanAndEnglish_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("balloon");
        QTest::newRow("comma") << "2,5" << 2.5 << false;
        QTest::newRow("point") << "2.5" << 2.5 << false;
        // "12,5" is read as 12.5, which is above the maximum of 10. It is clamped to 10 with the
        // balloon shown.
        QTest::newRow("above") << "12,5" << 10.0 << true;
        QTest::newRow("below") << "-1" << 0.0 << true;
    }
    void doubleSpinBoxReadsGermanAndEnglish()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(bool, balloon);
        QWidget panel;
        auto* box = new RVKDoubleSpinBox(&panel);
        // A fixed English locale makes the point the decimal separator on any machine. The comma
        // row then shows that the German reading is still accepted.
        box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        box->setRange(0.0, 10.0);
        box->setValue(1.0);
        QVERIFY(showActive(panel));
        typeAndConfirm(box, typed);
        QCOMPARE(box->value(), value);
        QCOMPARE(RVKBalloonTip::isVisible(), balloon);
        if (balloon)
            QCOMPARE(RVKBalloonTip::current()->message(), QString("Minimum:0 Maximum:10"));
    }

    void doubleSpinBoxClampsToBoundsWithManyDigits()
    {
        // Six significant digits would round 1234567.89 to 1.23457e+06, above the maximum.
        QWidget panel;
        auto* box = new RVKDoubleSpinBox(&panel);
        box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        box->setDecimals(2);
        box->setRange(-9876543.21, 1234567.89);
        box->setValue(5.0);
        QVERIFY(showActive(panel));
        // Eight nines lie far beyond both bounds, so each entry must land exactly on its bound.
        typeAndConfirm(box, "99999999");
        QCOMPARE(box->value(), 1234567.89);
        QVERIFY(RVKBalloonTip::isVisible());
        typeAndConfirm(box, "-99999999");
        QCOMPARE(box->value(), -9876543.21);
    }

    void doubleSpinBoxIntermediateEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        // Partial entries that the user may still complete must stay Intermediate so typing is not
        // blocked: a lone sign, a lone separator, or a number outside the range. Only letters are
        // Invalid.
        QTest::newRow("minus") << "-" << int(QValidator::Intermediate);
        QTest::newRow("point") << "." << int(QValidator::Intermediate);
        QTest::newRow("comma") << "," << int(QValidator::Intermediate);
        QTest::newRow("out of range") << "25" << int(QValidator::Intermediate);
        QTest::newRow("letters") << "x" << int(QValidator::Invalid);
    }
    void doubleSpinBoxIntermediateEntries()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        RVKDoubleSpinBox box;
        box.setRange(0.0, 10.0);
        // validate takes the cursor position by reference. The end of the text stands for the
        // cursor after typing.
        int pos = text.size();
        QCOMPARE(int(box.validate(text, pos)), state);
    }

    void unparsableEntryFallsBackWithoutBalloon()
    {
        RVKSpinBox box;
        box.setRange(0, 100);
        box.setValue(40);
        QString text("-");
        // fixup of an unparsable "-" puts back the current value, 40, as text.
        box.fixup(text);
        QCOMPARE(text, QString("40"));
        // That fallback is not a clamp, so finishing the edit must not show the balloon.
        emit box.editingFinished();
        QVERIFY(!RVKBalloonTip::isVisible());
    }

    void hexFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("intState");
        QTest::addColumn<int>("doubleState");
        const int acc = QValidator::Acceptable, mid = QValidator::Intermediate,
                  bad = QValidator::Invalid;
        // The integer field accepts "0x" followed by one to eight hex digits in either case, or
        // plain decimal. An upper-case X, a sign, a ninth digit or any non-hex character is
        // Invalid; a bare "0x" is Intermediate.
        QTest::newRow("hex") << "0x1F" << acc << acc;
        QTest::newRow("eight digits") << "0xdeadBEEF" << acc << acc;
        QTest::newRow("ninth digit") << "0x123456789" << bad << bad;
        QTest::newRow("decimal") << "255" << acc << acc;
        QTest::newRow("upper prefix") << "0X1" << bad << bad;
        QTest::newRow("sign") << "-1" << bad << bad;
        QTest::newRow("bare prefix") << "0x" << mid << mid;
        QTest::newRow("parenthesis") << "0x(" << bad << bad;
        QTest::newRow("bar") << "0x1|2" << bad << bad;
        QTest::newRow("not a digit") << "0xG" << bad << bad;
        // The double field also takes decimal fractions, with or without a leading digit. A
        // trailing point is Intermediate because more digits may follow; a second point is
        // Invalid.
        QTest::newRow("fraction") << "1.5" << bad << acc;
        QTest::newRow("leading point") << ".5" << bad << acc;
        QTest::newRow("trailing point") << "12." << bad << mid;
        QTest::newRow("two points") << "1.2.3" << bad << bad;
    }
    void hexFields()
    {
        QFETCH(QString, text);
        QFETCH(int, intState);
        QFETCH(int, doubleState);
        RVKHexIntLineEdit intField;
        RVKHexDoubleLineEdit doubleField;
        QCOMPARE(int(check(intField, text)), intState);
        QCOMPARE(int(check(doubleField, text)), doubleState);
    }

    void isHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::newRow("literal") << "0x1F" << true;
        // Unlike the validators, isHex finds "0x" anywhere and in either case, provided a hex
        // digit follows, as the "0x(" row shows.
        QTest::newRow("anywhere") << "abc0x7" << true;
        QTest::newRow("case ignored") << "0X1f" << true;
        QTest::newRow("decimal") << "255" << false;
        QTest::newRow("no digit") << "0x(" << false;
    }
    void isHex()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        RVKHexIntLineEdit intField;
        RVKHexDoubleLineEdit doubleField;
        intField.setText(text);  // setText bypasses the validator
        doubleField.setText(text);
        QCOMPARE(intField.isHex(), hex);
        QCOMPARE(doubleField.isHex(), hex);
    }

    void logarithmicSlider_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("position");
        QTest::newRow("lower end") << 1 << 0;
        // With values 1 to 1000 on positions 0 to 300, the expected position is 100 *
        // log10(value). So 10 gives 100, 50 gives 169.9, rounded to 170, and 1000 gives 300.
        QTest::newRow("10") << 10 << 100;
        QTest::newRow("50") << 50 << 170;
        QTest::newRow("upper end") << 1000 << 300;
    }
    void logarithmicSlider()
    {
        QFETCH(int, value);
        QFETCH(int, position);
        RVKSlider slider(Qt::Horizontal);
        // SetRange takes the value range first and the position range second. minimum() and
        // maximum() report positions, while Minimum() and Maximum() report values.
        slider.SetRange(1, 1000, 0, 300);
        QVERIFY(slider.isLogarithmic());
        QCOMPARE(slider.minimum(), 0);
        QCOMPARE(slider.maximum(), 300);
        QCOMPARE(slider.Minimum(), 1);
        QCOMPARE(slider.Maximum(), 1000);
        slider.SetValue(value);
        QCOMPARE(slider.value(), position);
    }

    void logarithmicSliderReadsBackAndSignalsValues()
    {
        RVKSlider slider(Qt::Horizontal);
        slider.SetRange(1, 1000, 0, 300);
        slider.SetSingleStep(25);
        // The logarithmic slider keeps its position step at 1 and ignores the requested 25.
        QCOMPARE(slider.singleStep(), 1);
        QSignalSpy spy(&slider, &RVKSlider::ValueChanged);
        // Positions are read back through the inverse mapping and rounded: 10^1 = 10; 10^1.5 =
        // 31.62 gives 32; 10^2.99 = 977.24 gives 977.
        const QVector<QPair<int, int>> cases{{100, 10}, {150, 32}, {299, 977}};
        for (const auto& c : cases) {
            slider.setValue(c.first);
            QCOMPARE(slider.GetValue(), c.second);
            // ValueChanged carries the mapped value, not the raw position.
            QCOMPARE(spy.takeLast().at(0).toInt(), c.second);
        }
        // Both position bounds 0 turn it linear again.
        slider.SetRange(0, 50, 0, 0);
        QVERIFY(!slider.isLogarithmic());
        slider.SetValue(20);
        QCOMPARE(slider.value(), 20);
        QCOMPARE(slider.GetValue(), 20);
        slider.SetSingleStep(5);
        QCOMPARE(slider.singleStep(), 5);
    }

    void logarithmicSliderWithoutUsableMapping_data()
    {
        QTest::addColumn<int>("valueMin");
        QTest::addColumn<int>("valueMax");
        QTest::addColumn<int>("positionMin");
        QTest::addColumn<int>("positionMax");
        QTest::addColumn<int>("value");
        // Each row leaves no usable logarithm: a minimum or value at or below zero, equal position
        // bounds, or equal value bounds.
        QTest::newRow("zero minimum") << 0 << 1000 << 0 << 300 << 10;
        QTest::newRow("negative minimum") << -5 << 1000 << 0 << 300 << 10;
        QTest::newRow("equal positions") << 1 << 1000 << 7 << 7 << 10;
        QTest::newRow("equal values") << 5 << 5 << 0 << 300 << 5;
        QTest::newRow("zero value") << 1 << 1000 << 0 << 300 << 0;
        QTest::newRow("negative value") << 1 << 1000 << 0 << 300 << -3;
    }
    void logarithmicSliderWithoutUsableMapping()
    {
        QFETCH(int, valueMin);
        QFETCH(int, valueMax);
        QFETCH(int, positionMin);
        QFETCH(int, positionMax);
        QFETCH(int, value);
        RVKSlider slider(Qt::Horizontal);
        slider.SetRange(valueMin, valueMax, positionMin, positionMax);
        slider.SetValue(value);
        // In each such case the slider is expected at its lowest position, and it must read back a
        // value inside the value range.
        QCOMPARE(slider.value(), slider.minimum());
        const int read = slider.GetValue();
        QVERIFY(read >= std::min(valueMin, valueMax) && read <= std::max(valueMin, valueMax));
    }

    void sliderBoxSnapsToSteps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("value");
        // With step 5, a dragged value snaps to the nearest multiple. 7 / 5 = 1.4 goes down to 5,
        // 8 / 5 = 1.6 goes up to 10, and 15 stays. Step 0 leaves 7 untouched.
        QTest::newRow("down") << 5 << 7 << 5;
        QTest::newRow("half up") << 5 << 8 << 10;
        QTest::newRow("exact") << 5 << 15 << 15;
        QTest::newRow("step 0 does not snap") << 0 << 7 << 7;
    }
    void sliderBoxSnapsToSteps()
    {
        QFETCH(int, step);
        QFETCH(int, dragged);
        QFETCH(int, value);
        RVKSliderBox box;
        box.setRange(0, 100);
        box.setSingleStep(step);
        QSignalSpy spy(&box, &RVKSliderBox::valueChanged);
        box.sliderWidget()->setValue(dragged);
        QCOMPARE(box.value(), value);
        // One drag gives exactly one valueChanged, carrying the snapped value.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), value);
    }

    void sliderBoxKeepsSliderInStep()
    {
        RVKSliderBox box(nullptr, true);
        box.setRange(0, 100);
        box.setSingleStep(5);
        box.sliderWidget()->setValue(10);
        // Snapping to the current value reports nothing and leaves the slider where dragged.
        QSignalSpy spy(&box, &RVKSliderBox::valueChanged);
        // 11 snaps to 10, which is already the value, so no signal is sent and the slider stays at
        // 11.
        box.sliderWidget()->setValue(11);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(box.sliderWidget()->value(), 11);
        // Setting the value from code moves the slider to match and reports the change once.
        box.setValue(40);
        QCOMPARE(box.sliderWidget()->value(), 40);
        QCOMPARE(spy.count(), 1);
        box.setSuffix(" ms");
        QCOMPARE(box.spinBoxWidget()->text(), QString("40 ms"));
        // The box is expected to be 22 pixels high and to hand its focus to the slider.
        QCOMPARE(box.height(), 22);
        QCOMPARE(box.focusProxy(), box.sliderWidget());
    }

    void doubleSliderBoxScale_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("spinStep");
        // The scale is expected as slider units per value unit: 1 / 0.1 = 10, and 1 / 0.4 = 2.5
        // rounds half away from zero to 3. A step of 2.5 gives 1. A step of 0 gives scale 100 with
        // a spin step of 0.01.
        QTest::newRow("0.1") << 0.1 << 10.0 << 0.1;
        QTest::newRow("0.4 halves away") << 0.4 << 3.0 << 0.4;
        QTest::newRow("2.5") << 2.5 << 1.0 << 2.5;
        QTest::newRow("0") << 0.0 << 100.0 << 0.01;
    }
    void doubleSliderBoxScale()
    {
        QFETCH(double, step);
        QFETCH(double, scale);
        QFETCH(double, spinStep);
        RVKDoubleSliderBox box;
        box.setSingleStep(step);
        QCOMPARE(box.scale(), scale);
        QCOMPARE(box.spinBoxWidget()->singleStep(), spinStep);
        // Whatever the scale, the slider itself steps by 1.
        QCOMPARE(box.sliderWidget()->singleStep(), 1);
    }

    void doubleSliderBoxKeepsInStep()
    {
        RVKDoubleSliderBox box;
        box.setSingleStep(0.1);
        box.setRange(0.0, 2.0, 0, 0);
        QCOMPARE(box.sliderWidget()->minimum(), 0);
        // A value range of 0 to 2 times scale 10 gives slider positions 0 to 20.
        QCOMPARE(box.sliderWidget()->maximum(), 20);
        QSignalSpy changed(&box, &RVKDoubleSliderBox::valueChanged);
        QSignalSpy finished(&box, &RVKDoubleSliderBox::SetValueFinished);
        box.setValue(1.25);
        // 1.25 * 10 = 12.5 rounds up to position 13, and the change is reported once.
        QCOMPARE(box.sliderWidget()->value(), 13);
        QCOMPARE(changed.count(), 1);
        box.sliderWidget()->setValue(7);
        // Moving the slider divides by the scale: position 7 gives 0.7.
        QCOMPARE(box.value(), 0.7);
        box.sliderWidget()->setValue(13);
        // Releasing the slider reports the finished value once, 13 / 10 = 1.3.
        emit box.sliderWidget()->sliderReleased();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toDouble(), 1.3);
        // Editing finished while the spin box has no focus (focus left it): nothing.
        emit box.spinBoxWidget()->editingFinished();
        QCOMPARE(finished.count(), 1);
    }

    void sliderBoxReportsFocusLeavingOnce()
    {
        QWidget panel;
        auto* box = new RVKSliderBox(&panel);
        auto* other = new QLineEdit(&panel);
        other->move(0, 40);
        QVERIFY(showActive(panel));
        QSignalSpy spy(box, &RVKSliderBox::focusOut);

        box->spinBoxWidget()->setFocus();
        box->sliderWidget()->setFocus();  // moving inside the box is not leaving it
        QCOMPARE(spy.count(), 0);
        // Only focus that reaches a widget outside the box emits focusOut, and only once.
        other->setFocus();
        QCOMPARE(spy.count(), 1);

        // Return confirmed the entry: leaving right after is not reported, the next visit is.
        box->spinBoxWidget()->setFocus();
        QTest::keyClick(box->spinBoxWidget(), Qt::Key_Return);
        other->setFocus();
        QCOMPARE(spy.count(), 1);
        box->spinBoxWidget()->setFocus();
        other->setFocus();
        QCOMPARE(spy.count(), 2);
    }

    void comboBoxTakesWheelOnlyWithFocus()
    {
        QWidget panel;
        auto* combo = new RVKComboBox(&panel);
        combo->addItems({"a", "b", "c"});
        auto* other = new QLineEdit(&panel);
        other->move(0, 40);
        QVERIFY(showActive(panel));
        // Strong focus lets the combo box take focus. Focus is then moved away so that the first
        // wheel meets an unfocused box.
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
        other->setFocus();

        const auto wheel = [combo] {
            const QPoint at = combo->rect().center();
            // This is one downward notch, an angle delta of -120 in y. Sending it directly and
            // reading isAccepted shows whether the box took it.
            QWheelEvent event(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &event);
            return event.isAccepted();
        };
        // Without focus the wheel must be left unaccepted, change no item and not give the box
        // focus.
        QVERIFY(!wheel());
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!combo->hasFocus());

        combo->setFocus();
        // With focus, the same notch is taken and moves to the next item, index 1.
        QVERIFY(wheel());
        QCOMPARE(combo->currentIndex(), 1);
    }
};

QTEST_MAIN(NumericWidgetsTest)
#include "tst_widgets_numeric.moc"
