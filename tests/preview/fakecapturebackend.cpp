/*
 * Implements the fake back end over a FakeCaptureState shared with the test. configure counts each
 * call and reports the first unmet condition. startRunning only queues its work in pendingStarts;
 * the state's finishStarts or finishFirstStart later runs it, as a start returning. stopRunning
 * counts stops and clears the session.
 */
#include "fakecapturebackend.h"

#include <utility>

void FakeCaptureState::finishStarts()
{
    // Takes the whole queue first, so starts queued by a done callback wait for the next call.
    auto starts = std::exchange(pendingStarts, {});
    for (auto &start : starts)
        start();
}

void FakeCaptureState::finishFirstStart()
{
    if (pendingStarts.empty())
        return;
    // Moved out and erased before it runs, so the start may safely queue another.
    auto start = std::move(pendingStarts.front());
    pendingStarts.erase(pendingStarts.begin());
    start();
}

FakeCaptureBackend::FakeCaptureBackend(std::shared_ptr<FakeCaptureState> state)
    : m_state(std::move(state))
    , m_session(std::make_unique<QMediaCaptureSession>())
{
    m_state->backendAlive = true;
}

FakeCaptureBackend::~FakeCaptureBackend()
{
    m_state->backendAlive = false;
}

CaptureBackend::Configuration FakeCaptureBackend::configure()
{
    ++m_state->configurations;
    if (!m_state->hasCamera)
        return Configuration::NoCamera;
    if (!m_state->canOpen)
        return Configuration::CannotOpen;
    if (!m_state->sessionAcceptsInput)
        return Configuration::InputRefused;
    ++m_state->inputsAttached;
    return Configuration::InputAttached;
}

void FakeCaptureBackend::startRunning(std::function<void()> done)
{
    ++m_state->startRequests;
    // Like a blocking start on another thread, this one can still return after
    // the back end is gone; it reaches only the shared state then, which runs
    // it and so outlives it.
    m_state->pendingStarts.push_back([state = m_state.get(), stops = m_state->stops, done = std::move(done)] {
        // If a stop came after this start was queued, the current stops count differs from the one
        // captured.
        const bool abandoned = state->stopAbandonsStarts && state->stops != stops;
        if (state->startSucceeds && state->backendAlive && !abandoned) {
            state->running = true;
            state->deviceOpen = true;
        }
        // The problem is set even for an abandoned start or a back end that is gone.
        state->problem = state->startSucceeds ? PreviewProblem::None : state->failure;
        done();
    });
}

void FakeCaptureBackend::stopRunning()
{
    ++m_state->stops;
    m_state->running = false;
    m_state->deviceOpen = false;
    m_state->problem = PreviewProblem::None;
}
