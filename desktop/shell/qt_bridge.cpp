/*
 * Moves engine and task calls onto the window's thread, converting text to QString before the hop.
 * Calls that return an answer block until the window has given it; progress and the end of a task
 * are queued without waiting. From a worker thread both kinds pass through the frame's event
 * queue, so they are handled in the order that thread made them. A blocked caller goes on only
 * once the window's thread processes its events.
 */
#include "desktop/shell/qt_bridge.h"

#include <QMetaObject>
#include <QThread>

#include "desktop/dialogs/message_dialog.h"
#include "desktop/dialogs/repair_notices.h"
#include "desktop/dialogs/version_dialog.h"
#include "desktop/shell/main_frame.h"
#include "engine/scan/version_routing.h"

// The explicit size keeps zero characters inside the text instead of ending at the first one.
QString ToQString(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The size counts UTF-16 units, so a surrogate pair counts as two and is copied whole.
std::u16string FromQString(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

template <class F>
void QtDesktopEvents::Send(F&& f) {
  // A blocking queued call to the thread that makes it would deadlock, so on the window's thread
  // `f` runs directly.
  if (QThread::currentThread() == frame_->thread())
    f();
  else
    QMetaObject::invokeMethod(frame_, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

template <class F>
void QtDesktopEvents::Post(F&& f) {
  // Queued even on the window's own thread: `f` runs after this returns, so it must not hold
  // references to the caller's locals.
  QMetaObject::invokeMethod(frame_, std::forward<F>(f), Qt::QueuedConnection);
}

// Progress steps come in large numbers (and from scan threads): posted, never waited for,
// and one posted call carries every step that came until the window took them.
void QtDesktopEvents::ProgressStart(int64_t total) { Post([f = frame_, total] { f->OnEngineProgress(1, total); }); }
void QtDesktopEvents::ProgressStep() {
  // The step that finds the counter at 0 posts the call; later ones just add to it. Three steps
  // before the window runs give one call with 3. The exchange reads and clears in one operation,
  // so a step arriving at that moment is either counted or posts the next call.
  if (pendingSteps_.fetch_add(1, std::memory_order_acq_rel) == 0)
    Post([this] { frame_->OnEngineProgress(2, pendingSteps_.exchange(0, std::memory_order_acq_rel)); });
}
void QtDesktopEvents::ProgressEnd() { Post([f = frame_] { f->OnEngineProgress(3, 0); }); }

void QtDesktopEvents::LogLine(const std::u16string& text, bool continueLine) {
  QString line = ToQString(text);
  Send([f = frame_, line, continueLine] { f->OnLogLine(line, continueLine); });
}

void QtDesktopEvents::TaskFinished() { Post([f = frame_] { f->OnTaskFinished(); }); }

void QtDesktopEvents::TableSaved(int row) { Send([f = frame_, row] { f->OnTableSaved(row); }); }

void QtDesktopEvents::TreeItem(const TreeNode& node) {
  Send([f = frame_, node] { f->OnTreeAddItem(node); });
}

void QtDesktopEvents::TreeAppendTable(const TreeNode& node) {
  Send([f = frame_, node] { f->OnTreeAppendTable(node); });
}

std::vector<std::u16string> QtDesktopEvents::TreeTables() {
  std::vector<std::u16string> names;
  // The lambda can fill a local by reference because Send returns only after it has run.
  Send([f = frame_, &names] {
    for (const QString& name : f->TreeTableNames()) names.push_back(FromQString(name));
  });
  return names;
}

void QtDesktopEvents::CountingDialog(int action) { Send([f = frame_, action] { f->OnCountingDialog(action); }); }

void QtDesktopEvents::TableNodeBold(const std::u16string& displayName) {
  QString name = ToQString(displayName);
  Send([f = frame_, name] { f->OnTableNodeBold(name); });
}

void QtDesktopEvents::ScriptReady(const std::u16string& object, const std::u16string& script) {
  QString name = ToQString(object);
  QString text = ToQString(script);
  Send([f = frame_, name, text] { f->OnScriptReady(name, text); });
}

namespace {

template <class F>
void OnGuiThread(CMainFrame* frame, F&& f) {
  if (QThread::currentThread() == frame->thread())
    f();
  else
    QMetaObject::invokeMethod(frame, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

}  // namespace

void QtPrompts::ShowMessage(const std::u16string& text, int32_t kind) {
  QString message = ToQString(text).trimmed();
  QString caption = kind == MSG_KIND_INVALID_FILE ? QStringLiteral("Invalid File") : QStringLiteral("Mendaro");
  OnGuiThread(frame_, [f = frame_, message, caption, kind] { f->ShowMessage(caption, message, kind); });
}

bool QtPrompts::AskResumeRepair() {
  bool resume = false;
  if (m_bUnattended) return false;
  // The leading :: picks the free function; the plain name would find this member.
  OnGuiThread(frame_, [f = frame_, &resume] { resume = ::AskResumeRepair(f); });
  return resume;
}

VersionChoice QtPrompts::ChooseDatabaseVersion() {
  VersionChoice choice = VersionChoice::kCancelled;
  // An unattended run gets kCancelled without a dialog being opened.
  if (m_bUnattended) return choice;
  QString reason = ToQString(VersionChoiceReason(app_.m_dataFileCheck.kind == DataFileKind::kBootPageLost,
                                                 app_.m_nCurrentVersion, app_.m_nCreatedVersion));
  OnGuiThread(frame_, [f = frame_, &choice, reason] { choice = VersionDialog::Ask(f, reason); });
  return choice;
}
