#include "device/light_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "device/light_engine.h"
#include "platform/test_support.h"
#include "platform/trace.h"

namespace calvorn::device {
namespace {

using platform::Millis;

// A device whose light thread counts what it is asked to do.
class CountingTarget : public LightTarget {
public:
    ColorArray& Colors() override { return colors; }
    LightParameters CurrentLight() const override { return light.Load(); }
    bool PrimaryChannelOpen() const override { return open.load(); }
    bool LightHold() const override { return hold.load(); }
    LightPlan PlanFor(const LightParameters&, Millis) const override { return plan; }
    void RenderStep(const LightParameters& parameters, Millis now) override {
        renderer.RenderSpectrum(colors, parameters);
        step_times.push_back(now);
        steps.fetch_add(1);
        if (std::this_thread::get_id() != creator) {
            other_thread_steps.fetch_add(1);
        }
    }
    void ComposeLayers(std::uint32_t turns, Millis) override { compose_turns.push_back(turns); }

    ColorArray colors{126};
    SharedLightParameters light;
    std::atomic<bool> open{true};
    std::atomic<bool> hold{false};
    LightPlan plan;
    LightRenderer renderer;
    std::vector<Millis> step_times;
    std::vector<std::uint32_t> compose_turns;
    std::atomic<int> steps{0};
    const std::thread::id creator = std::this_thread::get_id();
    std::atomic<int> other_thread_steps{0};  // steps on another thread than the creator's
};

LightPlan Periodic(std::uint32_t period_ms) {
    LightPlan plan;
    plan.period_ms = period_ms;
    return plan;
}

constexpr Millis kStart(1'000'000);

TEST(LightPacerTest, StepsOncePerPeriodAndSleepsUntilTheNextStep) {
    CountingTarget target;
    target.plan = Periodic(5);
    LightPacer pacer;
    EXPECT_EQ(pacer.Turn(target, kStart), Millis(5));
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(2)), Millis(3));  // early wake: nothing due
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(5)), Millis(5));
    EXPECT_EQ(target.step_times, (std::vector<Millis>{kStart, kStart + Millis(5)}));
    EXPECT_EQ(target.compose_turns, (std::vector<std::uint32_t>{0, 2, 3}));
}

TEST(LightPacerTest, LateWakeRunsEveryStepThatCameDue) {
    CountingTarget target;
    target.plan = Periodic(5);
    LightParameters forward;
    forward.direction = 1;
    target.light.Store(forward);
    LightPacer pacer;
    pacer.Turn(target, kStart);
    // Steps were due at +5, +10 and +15; the next one is due at +20.
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(17)), Millis(3));
    EXPECT_EQ(target.steps.load(), 4);
    // The renderer advanced by the steps, not by the wake-ups.
    EXPECT_EQ(target.renderer.State().phase, 4);
}

TEST(LightPacerTest, EveryTurnEffectsStepEachMillisecond) {
    CountingTarget target;
    target.plan = Periodic(0);
    LightPacer pacer;
    EXPECT_EQ(pacer.Turn(target, kStart), Millis(1));
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(10)), Millis(1));
    EXPECT_EQ(target.steps.load(), 11);
}

TEST(LightPacerTest, StallCatchesUpAtMostTheCap) {
    CountingTarget target;
    target.plan = Periodic(1);
    LightPacer pacer;
    pacer.Turn(target, kStart);
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(60'000)), Millis(1));
    EXPECT_EQ(target.steps.load(), 1 + static_cast<int>(LightPacer::kMaxCatchUpSteps));
    EXPECT_EQ(target.compose_turns.back(), LightPacer::kMaxCatchUpSteps);
    pacer.Turn(target, kStart + Millis(60'001));
    EXPECT_EQ(target.steps.load(), 2 + static_cast<int>(LightPacer::kMaxCatchUpSteps));
}

TEST(LightPacerTest, SteadyEffectsDrawOncePerWakeAndSleepLonger) {
    CountingTarget target;
    target.plan = Periodic(1);
    target.plan.steady = true;
    LightPacer pacer;
    EXPECT_EQ(pacer.Turn(target, kStart), LightPacer::kSteadyRedraw);
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(500)), LightPacer::kSteadyRedraw);
    EXPECT_EQ(target.steps.load(), 2);
}

TEST(LightPacerTest, UnchangedFramesAreSkippedUntilTheirEnd) {
    CountingTarget target;
    target.plan = Periodic(0);
    target.plan.unchanged_until = kStart + Millis(300);
    LightPacer pacer;
    // The first turn draws; the frame then stays as it is until +300.
    EXPECT_EQ(pacer.Turn(target, kStart), LightPacer::kMaxSleep);
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(290)), Millis(10));
    EXPECT_EQ(target.steps.load(), 1);
    pacer.Turn(target, kStart + Millis(300));
    EXPECT_EQ(target.step_times, (std::vector<Millis>{kStart, kStart + Millis(300)}));

    // New settings draw at once even inside such a stretch.
    target.plan.unchanged_until = kStart + Millis(5000);
    pacer.Turn(target, kStart + Millis(301));  // the step that was due at +301
    pacer.Turn(target, kStart + Millis(310));  // nothing: unchanged until +5000
    EXPECT_EQ(target.steps.load(), 3);
    LightParameters light;
    light.red = 9;
    target.light.Store(light);
    pacer.Turn(target, kStart + Millis(320));
    EXPECT_EQ(target.step_times.back(), kStart + Millis(320));
    EXPECT_EQ(target.steps.load(), 4);
}

TEST(LightPacerTest, AnimatedLayersKeepTheThreadAwakeEachMillisecond) {
    CountingTarget target;
    target.plan = Periodic(28);
    target.plan.layers_animate = true;
    LightPacer pacer;
    EXPECT_EQ(pacer.Turn(target, kStart), Millis(1));
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(1)), Millis(1));
    EXPECT_EQ(target.steps.load(), 1);
}

TEST(LightPacerTest, ClosedChannelAndHoldIdleWithoutCatchingUp) {
    CountingTarget target;
    target.plan = Periodic(5);
    LightPacer pacer;
    pacer.Turn(target, kStart);

    target.open = false;
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(100)), LightPacer::kClosedPoll);
    target.open = true;
    target.hold = true;
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(200)), LightPacer::kHoldPoll);
    EXPECT_EQ(target.steps.load(), 1);
    EXPECT_EQ(target.compose_turns.size(), 1u);

    target.hold = false;
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(400)), Millis(5));
    EXPECT_EQ(target.steps.load(), 2);  // one step, not the 80 periods spent idle
    EXPECT_EQ(target.compose_turns.back(), 0u);
}

TEST(LightPacerTest, NewLightSettingsStepAtOnce) {
    CountingTarget target;
    target.plan = Periodic(28);
    LightPacer pacer;
    pacer.Turn(target, kStart);
    LightParameters light;
    light.mode = 4;
    target.light.Store(light);
    // The next step is 28 ms away; the thread looks for new settings before that.
    EXPECT_EQ(pacer.Turn(target, kStart + Millis(3)), LightPacer::kMaxSleep);
    EXPECT_EQ(target.step_times, (std::vector<Millis>{kStart, kStart + Millis(3)}));
}

TEST(LightThreadTest, SleepsAsThePacerAsksOrUntilTheNextFrame) {
    struct Case {
        int now;
        int pacer_wait;
        std::optional<int> last_frame;
        bool previewed;
        int wait;
    };
    const Case cases[] = {
        // A device without a preview: as the pacer asks, but never more often than every 25 ms.
        {1000, 1, std::nullopt, false, 25},
        {1000, 20, std::nullopt, false, 25},
        {1000, 100, std::nullopt, false, 100},
        // Frames stopped more than two periods ago (the window is hidden), or not begun: asleep
        // until the next frame, looking now and then.
        {1101, 7, 1000, true, 2000},
        {1101, 4000, 1000, true, 4000},
        {1000, 1, std::nullopt, true, 2000},
        // A mark from the future: as without a preview.
        {1000, 40, 1010, true, 40},
    };
    for (const Case& c : cases) {
        const std::optional<Millis> last =
            c.last_frame ? std::optional(Millis(*c.last_frame)) : std::nullopt;
        EXPECT_EQ(LightThreadWait(Millis(c.now), Millis(c.pacer_wait), last, c.previewed),
                  Millis(c.wait))
            << "now " << c.now << " pacer " << c.pacer_wait << " last " << c.last_frame.value_or(-1)
            << " previewed " << c.previewed;
    }
}

TEST(LightThreadTest, ASleepingThreadWithoutFramesWakesForTheFirstFrameAndForItsStop) {
    platform::TraceCapture trace;
    CountingTarget target;
    target.plan = Periodic(1);
    platform::ManualResetEvent stop;
    const platform::Clock& clock = platform::SteadyClock::Instance();
    LightFrameMark frames;
    std::thread thread([&] { RunLightThread(target, clock, stop, "light exit", &frames); });
    // No frame taken: after its first turn the thread sleeps until one is.
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return target.steps.load() >= 1; }));
    const int before = target.steps.load();
    frames.Mark(clock.Now());
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return target.steps.load() > before; }));
    // The stop wakes it however it sleeps.
    stop.Set();
    thread.join();
    EXPECT_EQ(trace.Count("light exit"), 1u);
}

// While frames are taken, each turns the shared pacer on its own thread and the light thread
// turns nothing; when they stop, the light thread takes over. The clock stands still while
// frames run, so a stalled test machine cannot make them look stopped.
TEST(LightThreadTest, FramesTurnThePacerWhileTheyRunAndTheThreadTakesOverAfterwards) {
    platform::TraceCapture trace;
    CountingTarget target;
    target.plan = Periodic(10);
    platform::ManualResetEvent stop;
    platform::FakeClock clock;
    LightFrameMark frames;
    std::thread thread([&] { RunLightThread(target, clock, stop, "light exit", &frames); });
    ASSERT_TRUE(platform::testing::WaitUntil([&] { return target.steps.load() >= 1; }));
    const int thread_steps = target.other_thread_steps.load();

    for (int frame = 0; frame < 5; ++frame) {
        clock.Advance(Millis(10));
        frames.Turn(target, clock.Now());
        frames.Mark(clock.Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(target.steps.load(), thread_steps + 5);  // one 10 ms step per frame
    EXPECT_EQ(target.other_thread_steps.load(), thread_steps);

    clock.Advance(3 * kLightFramePeriod);
    EXPECT_TRUE(platform::testing::WaitUntil(
        [&] { return target.other_thread_steps.load() > thread_steps; }));
    stop.Set();
    thread.join();
    EXPECT_EQ(trace.Count("light exit"), 1u);
}

TEST(LightThreadTest, RendersUntilStoppedAndTracesItsExit) {
    platform::TraceCapture trace;
    CountingTarget target;
    target.plan = Periodic(1);
    platform::ManualResetEvent stop;
    std::thread thread([&] {
        RunLightThread(target, platform::SteadyClock::Instance(), stop, "KB灯光线程设定退出");
    });
    // The UI thread reads the colour array while the light thread renders it.
    std::uint32_t seen = 0;
    EXPECT_TRUE(platform::testing::WaitUntil([&] {
        seen |= target.colors.GetPacked(125);
        return target.steps.load() > 3;
    }));
    stop.Set();
    thread.join();
    EXPECT_NE(seen, 0u);
    EXPECT_EQ(trace.Count("KB灯光线程设定退出"), 1u);
}

TEST(LightThreadTest, StopSetBeforeTheStartEndsAtOnce) {
    platform::TraceCapture trace;
    CountingTarget target;
    platform::ManualResetEvent stop(true);
    RunLightThread(target, platform::SteadyClock::Instance(), stop, "MS灯光线程设定退出");
    EXPECT_EQ(target.steps.load(), 0);
    EXPECT_TRUE(trace.Contains("MS灯光线程设定退出"));
}

}  // namespace
}  // namespace calvorn::device
