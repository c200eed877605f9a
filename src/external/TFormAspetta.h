#pragma once

#include <QtWidgets/QWidget>

// The wait window: a small borderless picture that stays on top of the program while an import converts a file
// and turns it into records. It has no behaviour of its own; the import shows and hides it.
class TFormAspetta : public QWidget {
    Q_OBJECT
public:
    explicit TFormAspetta(QWidget* parent = nullptr);

    // Shown, centred on the screen and painted at once: the import that follows does not return to the loop.
    void showAndPaint();
};
