#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/ManualClock.h"
#include "platform/win/MessagePump.h"
#include "recording/ActionStroke.h"
#include "recording/StrokeActionHistroy.h"
#include "recording/StrokeActionHistroySupport.h"
#include "recording/playback/PenTrackPlayer.h"
#include "recording/StrokeReplayState.h"
#include "recording/playback/PenTrackPlayerCanvas.h"
#include "recording/playback/PlayerCheckpoint.h"
#include "recording/playback/PenTrackPlayerListener.h"
#include "recording/playback/PlayerMessageWindow.h"
#include "recording/playback/WritingViewPlayerListener.h"
#include "recording/playback/WritingWindowPlayerCanvas.h"

namespace kelm {

// Writes every canvas call and notification into one log, in the order they
// are performed: "clear", "move(-3,7)", "B10000" (stroke begin at a point
// time), "M10050", "E10100", "status1", "progress40", ...
class PlayerLog : public PenTrackPlayerCanvas, public PenTrackPlayerListener {
public:
    void Clear() override { Add("clear"); }
    void RestoreStroke(std::int32_t cursorId, const std::shared_ptr<const StrokeReplayState>& state) override {
        Add((state ? "memo" : "nomemo") + std::to_string(cursorId));
    }
    void RestoreCheckpoint(const std::shared_ptr<const PlayerCheckpoint>& checkpoint) override {
        Add(checkpoint ? "checkpoint" : "nocheckpoint");
    }
    void EnableRefresh(bool on) override { Add(on ? "enable1" : "enable0"); }
    void Refresh() override { Add("refresh"); }
    void Move(float x, float y) override { Add("move(" + Num(x) + "," + Num(y) + ")"); }
    void Zoom(float zoom) override { Add("zoom" + Num(zoom)); }
    void ChangePen(std::int32_t penType) override { Add("pen" + std::to_string(penType)); }
    void SetPen(const std::string& text) override { Add("set:" + text); }
    void StrokeBegin(std::int32_t, float, float, float, float, float, double timeMs, const TouchContact*) override {
        Add(Tagged("B", timeMs));
    }
    void StrokeEnd(std::int32_t, float, float, float, float, float, double timeMs, const TouchContact*) override {
        Add(Tagged("E", timeMs));
    }
    void StrokeMove(std::int32_t, float, float, float, float, float, double timeMs, const TouchContact*) override {
        Add(Tagged("M", timeMs));
    }
    void FillColor(std::int32_t x, std::int32_t y, std::uint32_t argb) override {
        Add("fill(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(argb) + ")");
    }
    bool DrawImage(const std::shared_ptr<gfx::Image>& image, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t x, std::int32_t y) override {
        Add(std::string(image ? "image" : "noimage") + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
        return true;
    }

    void OnStatusChanged(std::int32_t status) override {
        Add("status" + std::to_string(status));
        if (onStatus) {
            onStatus(status);
        }
    }
    void OnProgress(std::int32_t percent) override {
        if (logProgress) {
            Add("progress" + std::to_string(percent));
        }
    }
    void OnRedrawBegin() override { Add("redraw{"); }
    void OnRedrawEnd() override { Add("}redraw"); }
    void OnRedrawProgress(std::int32_t percent) override {
        if (logProgress) {
            Add("rp" + std::to_string(percent));
        }
    }

    // Everything logged since the last call, joined by spaces.
    std::string Take() {
        std::string text;
        for (std::size_t i = m_taken; i < m_entries.size(); ++i) {
            text += (i > m_taken ? " " : "") + m_entries[i];
        }
        m_taken = m_entries.size();
        return text;
    }
    const std::vector<std::string>& Entries() const { return m_entries; }
    std::size_t Count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& e : m_entries) {
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    bool logProgress = false;
    // Called after a status is logged, as a host's handler would be.
    std::function<void(std::int32_t)> onStatus;

private:
    static std::string Num(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    // Built in one stream: a one-letter literal plus a string trips a false
    // -Wrestrict in optimised builds.
    static std::string Tagged(const char* tag, double value) {
        std::ostringstream out;
        out << tag << value;
        return out.str();
    }
    void Add(std::string entry) { m_entries.push_back(std::move(entry)); }

    std::vector<std::string> m_entries;
    std::size_t m_taken = 0;
};

// A player wired as in the writing view: its canvas and listener send
// messages to a window of the test's thread, which performs them on a log.
// The clock is a ManualClock, so the worker runs tick by tick as the test
// advances it.
struct PlayerRig {
    explicit PlayerRig(std::uint64_t startMs = 1000) : clock(startMs) {
        window.Create();
        player.SetListener(&playerListener);
    }

    // Starts playing and waits until the worker parks at its first tick.
    void Play() {
        player.Play();
        clock.WaitForSleepers(1);
        win::PumpMessages();
    }
    // Lets `ticks` ticks pass and performs what the worker sent meanwhile.
    void Ticks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        }
        win::PumpMessages();
    }
    // One tick; returns what it brought.
    std::string Tick() {
        Ticks(1);
        return log.Take();
    }
    // Ticks until the worker has ended; returns what came meanwhile.
    std::string PlayToEnd(int maxTicks = 100000) {
        for (int i = 0; i < maxTicks && player.GetLastWorkerResult() < 0; ++i) {
            clock.AdvanceAndSettle(PenTrackPlayer::kTickMs);
        }
        win::PumpMessages();
        return log.Take();
    }

    ActionStroke* AddStroke(std::uint64_t startMs, int points, std::uint64_t spacingMs, std::int32_t cursorId = 1) {
        ActionStroke* stroke = support.AddStroke(cursorId, startMs, 0);
        for (int i = 0; i < points; ++i) {
            stroke->AddPoint({float(i), float(i), 0.5f, 0, 0, startMs + i * spacingMs});
        }
        return stroke;
    }

    win::ManualClock clock;
    StrokeActionHistroy history;
    StrokeActionHistroySupport support{&history};
    PlayerLog log;
    PlayerMessageWindow window{&log, &log};
    WritingWindowPlayerCanvas playerCanvas{&window};
    WritingViewPlayerListener playerListener{&window};
    PenTrackPlayer player{&history, &playerCanvas};
};

}  // namespace kelm
