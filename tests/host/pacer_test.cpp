/*
 * Checks the frame pacer as plain arithmetic: the tests hand it made-up times in seconds, so
 * nothing sleeps and no clock is read. host_pacer_reset comes first and puts both deadlines at the
 * given time; the advance calls then move the simulation and presentation deadlines on, each by
 * its own rate. The due, wake and blend queries are checked against those deadlines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/pacer.h"

namespace {

constexpr double kHz = kHostDefaultSimHz;

TEST(Pacer, ResetFallsBackForRatesThatAreNotPositiveAndFinite) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -50.0};
    for (double rate : bad) {
        FramePacer p;
        host_pacer_reset(&p, 3.0, rate, rate);
        EXPECT_EQ(p.sim_hz, kHz) << rate;
        EXPECT_EQ(p.present_hz, 60.0) << rate;
        EXPECT_EQ(p.frame_deadline, 3.0);
        EXPECT_EQ(p.present_deadline, 3.0);
    }
    FramePacer p;
    host_pacer_reset(&p, 0, 50.0, 75.0);
    EXPECT_EQ(p.sim_hz, 50.0);
    EXPECT_EQ(p.present_hz, 75.0);
}

TEST(Pacer, DeadlineMovesByTheFramesLengthInPeriods) {
    FramePacer p;
    host_pacer_reset(&p, 10.0, kHz, kHz);
    EXPECT_DOUBLE_EQ(host_pacer_advance_frame(&p, 10.0, false, 2.5), 10.0 + 2.5 / kHz);
    EXPECT_EQ(p.frames, 1u);
    EXPECT_FALSE(host_pacer_frame_due(&p, 10.0));
    EXPECT_TRUE(host_pacer_frame_due(&p, 10.0 + 2.5 / kHz));
}

TEST(Pacer, LateDeadlinesResyncUnlessCatchingUpIsAllowed) {
    struct Case {
        double late_s;
        bool catch_up;
        bool keeps_grid;
    };
    // Lateness counts from the deadline the call is about to set, 1 / kHz. The limit lies between
    // 4 and 6 ms; with catch_up even half a second keeps the grid.
    const Case cases[] = {{0.006, false, false}, {0.004, false, true}, {0.006, true, true}, {0.5, true, true}};
    for (const Case& c : cases) {
        FramePacer p;
        host_pacer_reset(&p, 0.0, kHz, kHz);
        double grid = 1.0 / kHz;
        double now = grid + c.late_s;
        double d = host_pacer_advance_frame(&p, now, c.catch_up, 1.0);
        if (c.keeps_grid) EXPECT_DOUBLE_EQ(d, grid) << c.late_s;
        else EXPECT_DOUBLE_EQ(d, now + 1.0 / kHz) << c.late_s;
    }
}

TEST(Pacer, LatePresentationSkipsWholePeriods) {
    FramePacer p;
    host_pacer_reset(&p, 0.0, kHz, 60.0);
    double period = 1.0 / 60.0;
    // At 3.5 periods slots 1, 2 and 3 have passed, so the next is 4; the call still counts as one
    // presentation.
    double d = host_pacer_advance_present(&p, 3.5 * period);
    EXPECT_EQ(p.skipped_presents, 3u);
    EXPECT_EQ(p.presents, 1u);
    EXPECT_DOUBLE_EQ(d, 4 * period);
    // On time: nothing skipped.
    host_pacer_advance_present(&p, d);
    EXPECT_EQ(p.skipped_presents, 3u);
    EXPECT_DOUBLE_EQ(p.present_deadline, 5 * period);
}

TEST(Pacer, NextWakeAndBlendAlpha) {
    FramePacer p;
    host_pacer_reset(&p, 1.0, 50.0, 60.0);
    // At 50 Hz a frame lasts 0.02 s, so this one began at 1.00: time 1.01 is halfway, while 0.5
    // and 2.0 clamp to 0 and 1.
    p.frame_deadline = 1.02;
    p.present_deadline = 1.01;
    EXPECT_EQ(host_pacer_next_wake(&p), 1.01);
    EXPECT_NEAR(host_pacer_blend_alpha(&p, 1.01), 0.5, 1e-9);
    EXPECT_EQ(host_pacer_blend_alpha(&p, 0.5), 0.0);
    EXPECT_EQ(host_pacer_blend_alpha(&p, 2.0), 1.0);
}

// The loop resets the pacer on every paused iteration, so the first frame
// after a long pause is due once, not ten seconds' worth of times.
TEST(Pacer, NoBurstAfterUnpausing) {
    FramePacer p;
    host_pacer_reset(&p, 0.0, kHz, kHz);
    double now = 0;
    for (int i = 0; i < 625; i++) {  // ten seconds of 16 ms paused iterations
        now += 0.016;
        host_pacer_reset(&p, now, kHz, kHz);
    }
    int frames_due = 0;
    // The last reset left the deadline at now, so one advance puts it a period ahead. The bound
    // ends the loop should the deadline never move.
    for (int i = 0; i < 100 && host_pacer_frame_due(&p, now); i++) {
        host_pacer_advance_frame(&p, now, false, 1.0);
        frames_due++;
    }
    EXPECT_EQ(frames_due, 1);
}

}  // namespace
