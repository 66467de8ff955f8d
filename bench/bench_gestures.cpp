// The mouse hook's cost: 10,000 mouse moves sent to a page's input widget
// (the engine's view, as the window system delivers them) with the message
// hook installed and a page open, so that every move goes through the
// gesture state machine, against the same moves with no hook at all. Prints
// the ratio (with the hook / without).
//
// Run: build/bench/bench_gestures (the engine environment of
// scripts/engine-env; any display, offscreen included).
#include "RatioReporter.h"

#include "input/cMouseEvent.h"
#include "input/mGetMessage.h"
#include "input/mGlobalInputHook.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMoves = 10000;

QWidget* gInput = nullptr;

void sendMoves()
{
    for (int i = 0; i < kMoves; ++i) {
        const QPointF at(100 + (i % 200), 100 + (i % 50));
        QMouseEvent move(QEvent::MouseMove, at, gInput->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gInput, &move);
    }
    QApplication::processEvents();
}

void BM_MovesWithoutHook(benchmark::State& state)
{
    RemoveMessageHook();
    for (auto _ : state)
        sendMoves();
}

void BM_MovesThroughGestureHook(benchmark::State& state)
{
    InstallMessageHook();
    msgHookState().gMsgHookMainHwnd = gInput->window();
    for (auto _ : state)
        sendMoves();
    RemoveMessageHook();
}

// The hook's own share: the same 10,000 move records handed to the hook
// procedure alone, without the engine behind it.
void BM_HookProcedureAlone(benchmark::State& state)
{
    InstallMessageHook();
    msgHookState().gMsgHookMainHwnd = gInput->window();
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            hook::MSG msg;
            msg.hwnd = gInput;
            msg.message = hook::WM_MOUSEMOVE;
            msg.pt = gInput->mapToGlobal(QPoint(100 + (i % 200), 100 + (i % 50)));
            GetMessageHookProc(hook::HC_ACTION, hook::PM_REMOVE, &msg);
            benchmark::DoNotOptimize(msg.message);
        }
    }
    RemoveMessageHook();
}

// Repeated in an interleaved order, so that a slow moment of the machine
// falls on both.
BENCHMARK(BM_MovesWithoutHook)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
BENCHMARK(BM_MovesThroughGestureHook)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(9);
BENCHMARK(BM_HookProcedureAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // A window in front holding one page, in slot 1 of the page table.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* form = new frmBrowser;
    form->Load();
    layout->addWidget(form);
    window.resize(800, 600);
    window.show();
    window.activateWindow();
    auto slot = std::make_shared<cLBrowser>();
    slot->webForm = form;
    form->tagIndex = 1;
    MainGlobals& g = mainGlobals();
    g.gPages[1] = slot;
    g.gPageCount = 1;
    g.gActivePage = 1;
    // Gestures to look up, as a user has them.
    for (int i = 1; i <= 4; ++i) {
        gMouseEvent().AddHand();
        gMouseEvent().ChangeHand_ByIndex(i, {uint8_t(i), 0, 0});
    }
    QElapsedTimer wait;
    wait.start();
    while ((!form->webMe() || !form->webMe()->InputWidget() || QApplication::activeWindow() != &window)
           && wait.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    gInput = form->webMe() ? form->webMe()->InputWidget() : nullptr;
    if (!gInput || QApplication::activeWindow() != &window) {
        std::fprintf(stderr, "the page's input widget did not come, or the window is not in front\n");
        return 1;
    }
    // The moves really reach the state machine.
    InstallMessageHook();
    msgHookState().gMsgHookMainHwnd = &window;
    // A left press in the page is stamped by the state machine.
    form->nTimer = 0;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), gInput->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gInput, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), gInput->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gInput, &release);
    const bool reached = form->nTimer > 0;
    RemoveMessageHook();
    if (!reached) {
        std::fprintf(stderr, "the moves do not reach the gesture state machine\n");
        return 1;
    }

    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto on = reporter.nanoseconds.find("BM_MovesThroughGestureHook");
    const auto off = reporter.nanoseconds.find("BM_MovesWithoutHook");
    if (on != reporter.nanoseconds.end() && off != reporter.nanoseconds.end() && off->second > 0)
        std::printf("\n10,000 mouse moves, gesture hook on / hook off (real time): %.3f\n", on->second / off->second);
    const auto alone = reporter.nanoseconds.find("BM_HookProcedureAlone");
    if (alone != reporter.nanoseconds.end() && off != reporter.nanoseconds.end() && off->second > 0)
        std::printf("the hook procedure alone, as a share of the moves without hook: %.3f\n", alone->second / off->second);
    g.gPages[1].reset();
    delete form;
    return 0;
}
