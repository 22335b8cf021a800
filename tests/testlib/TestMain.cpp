// The main of every test program: a QApplication on the offscreen platform, the per-user store
// redirected to a temporary folder, and for each test a fresh temporary start directory, a fresh
// scripted prompt service and a manual clock.

#include "TestEnv.h"
#include "platform/modem/ModemDevices.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace veltrin::test {

namespace {
ScriptedPrompt prompts;
ManualClock clock;
QString startDir;
} // namespace

ScriptedPrompt &Prompts() { return prompts; }
ManualClock &TestClock() { return clock; }
QString StartDir() { return startDir; }

namespace {

class FreshStartDir : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override {
        dir_ = std::make_unique<QTemporaryDir>();
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
        startDir = dir_->path();
        prompts.Reset();
        clock.Set(1'700'000'000);
        SetPrompt(&prompts);
        Clock::SetCurrent(&clock);
    }
    void OnTestEnd(const ::testing::TestInfo &) override {
        QDir::setCurrent(oldDir_);
        dir_.reset();
        startDir.clear();
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString oldDir_;
};

} // namespace
} // namespace veltrin::test

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir userStore;
    qputenv("XDG_CONFIG_HOME", userStore.path().toLocal8Bit());
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userStore.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userStore.path());
    veltrin::modem::RegisterModemLineProvider();
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new veltrin::test::FreshStartDir);
    return RUN_ALL_TESTS();
}
