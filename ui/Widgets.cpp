/*
 * Supplies the window's customised widgets: a list that gains focus without choosing a row, a
 * gridded report view, a fixed-pitch text area and a scoped wait cursor.
 */
#include "ui/Widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Draws the right and bottom edge of every cell, which gives the report its grid.
class TGridDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The lines are drawn after the base class so that its background does not cover them; save and
  // restore keep the pen from leaking into later painting.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(Painter, Option, Index);
    Painter->save();
    Painter->setPen(Option.palette.color(QPalette::Mid));
    Painter->drawLine(Option.rect.topRight(), Option.rect.bottomRight());
    Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
    Painter->restore();
  }
};

// Courier may be missing and replaced by a proportional font, so QFontInfo is asked what was
// really matched.
QFont FixedPitchFont() {
  QFont Font(QStringLiteral("Courier"));
  Font.setStyleHint(QFont::TypeWriter);
  if (!QFontInfo(Font).fixedPitch())
    Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Font.setPointSize(8);
  return Font;
}

} // namespace

// Qt stacks override cursors, so instances may nest as long as each one's destructor removes one
// cursor.
TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

// On focus, Qt makes an item current if none is. That choice is undone here, with the list's own
// signals blocked meanwhile, so that merely tabbing in selects nothing.
void TCheckListBox::focusInEvent(QFocusEvent* Event) {
  const QSignalBlocker Blocker(this);
  const bool HadCurrent = currentIndex().isValid();
  QListWidget::focusInEvent(Event);
  if (!HadCurrent)
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

QTreeWidget* MakeReportView(QWidget* Parent) {
  auto* View = new QTreeWidget(Parent);
  View->setRootIsDecorated(false);
  View->setItemsExpandable(false);
  View->setUniformRowHeights(true);
  View->setAllColumnsShowFocus(true);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  // setItemDelegate does not take ownership; the view frees the delegate as its parent.
  View->setItemDelegate(new TGridDelegate(View));
  View->header()->setStretchLastSection(false);
  View->header()->setSectionsMovable(false);
  View->setColumnCount(0);
  return View;
}

QPlainTextEdit* MakeXmlTextArea(QWidget* Parent) {
  auto* Edit = new QPlainTextEdit(Parent);
  Edit->setReadOnly(false);
  Edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit->setTabChangesFocus(false);
  Edit->setFont(FixedPitchFont());
  // The width of eight blanks is measured after setFont, as it depends on the font.
  Edit->setTabStopDistance(QFontMetricsF(Edit->font()).horizontalAdvance(QLatin1Char(' ')) * 8);
  return Edit;
}
