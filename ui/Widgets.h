#pragma once
// The window's two kinds of special widgets, made the same way wherever they appear.
#include <QListWidget>

class QPlainTextEdit;
class QTreeWidget;
class QWidget;

// A report view: columns with a header, grid lines, one selected row at a time, no tree.
QTreeWidget* MakeReportView(QWidget* Parent);

// A plain, editable text area in a fixed-pitch 8-point font: no wrap, both scroll bars, Tab types a tab.
QPlainTextEdit* MakeXmlTextArea(QWidget* Parent);

// The busy cursor for as long as it lives, restored however the work ends.
class TBusyCursor {
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// A list of checkable items whose current item changes only by a click, a key or code: Qt's
// views make the first item current when they get the focus without one, which here would
// load a satellite the user never picked.
class TCheckListBox : public QListWidget {
public:
  using QListWidget::QListWidget;

protected:
  void focusInEvent(QFocusEvent* Event) override;
};
