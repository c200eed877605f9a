#pragma once

#include <QtWidgets/QMainWindow>

// The main window of winvirfree.
class TFormComPort : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormComPort(QWidget* parent = nullptr);
};
