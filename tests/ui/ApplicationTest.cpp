// The application object as the default handler: an error that an event handler lets through
// is shown in an error box and the program goes on.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include "platform/SysUtils.h"
#include "platform/Thread.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace {

struct TShown {
  std::string Msg;
  TMsgDlgType DlgType;
  std::vector<TModalResult> Buttons;
};

class ApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    // With the hook set no box opens, so nothing waits for a click; each message is kept in Shown
    // and answered with mrOk.
    SetMessageDlgHook([this](const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons) {
      Shown.push_back({Msg, DlgType, Buttons});
      return int(mrOk);
    });
  }
  // The hook holds this, so it has to go before the fixture is destroyed.
  void TearDown() override { SetMessageDlgHook(nullptr); }
  std::vector<TShown> Shown;
};

TEST_F(ApplicationTest, HandlerErrorsAreShownAndTheLoopGoesOn) {
  bool LaterRan = false;
  QTimer::singleShot(0, qApp, [] { throw EInOutError("Cannot read file \"x.sdx\"."); });
  // An int carries no message text, so for this second error the test can ask just for some
  // non-empty text.
  QTimer::singleShot(0, qApp, [] { throw 42; });
  // Due after both zero timers. quit() makes exec() return 0, while the guard below would make it
  // return 1.
  QTimer::singleShot(10, qApp, [&] {
    LaterRan = true;
    QApplication::quit();
  });
  QTimer::singleShot(5000, qApp, [] { QApplication::exit(1); }); // a fault must not hang the run
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(LaterRan);
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0].Msg, "Cannot read file \"x.sdx\".");
  EXPECT_EQ(Shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(Shown[0].Buttons, std::vector<TModalResult>{mrOk});
  EXPECT_EQ(Shown[1].DlgType, TMsgDlgType::mtError);
  EXPECT_FALSE(Shown[1].Msg.empty());
}

TEST_F(ApplicationTest, ErrorOfACompletionEventIsShownAndTheThreadStillEnds) {
  struct TIdleThread : TThread {
    TIdleThread() : TThread(true) {}
    void Execute() override {}
  } Worker;
  // The worker does not run until Resume(), so the event can be set without a race.
  Worker.OnTerminate = [](TThread*) { throw EInOutError("Upload report failed"); };
  QTimer::singleShot(5000, qApp, [] { QApplication::exit(1); }); // a fault must not hang the run
  Worker.Resume();
  // No exec() runs in this test: the error must have been shown by the time WaitFor() returns.
  Worker.WaitFor();
  EXPECT_TRUE(Worker.Finished());
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, "Upload report failed");
  EXPECT_EQ(Shown[0].DlgType, TMsgDlgType::mtError);
}

} // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is made, so this comes first; a value
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication App(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
