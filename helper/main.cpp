/*
 * Runs one helper command against the backend from makeCameraBackend(). For the commands that go
 * on (watching the camera list, following a camera's controls, or its streams), it hands stdin and
 * stdout to the matching loop, whose outcome replaces the first. Error text and output are written
 * last, and the outcome's code becomes the exit status.
 */
#include "camerabackend.h"
#include "commands.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::unique_ptr<uvcc::CameraBackend> backend = uvcc::makeCameraBackend();
    uvcc::Outcome outcome = uvcc::runCommand(args, *backend);
    using Ongoing = uvcc::Outcome::Ongoing;
    switch (outcome.ongoing) {
    case Ongoing::None:
        break;
    case Ongoing::Cameras:
        outcome = uvcc::runWatch(*backend, STDIN_FILENO, STDOUT_FILENO);
        break;
    case Ongoing::Controls:
        outcome = uvcc::runFollow(*backend, outcome.camera, STDIN_FILENO, STDOUT_FILENO);
        break;
    case Ongoing::Streaming:
        outcome = uvcc::runStreams(*backend, outcome.camera, STDIN_FILENO, STDOUT_FILENO);
        break;
    }

    std::fputs(outcome.err.c_str(), stderr);
    if (!outcome.out.empty()) {
        // A reader that went away must not take a half answer for success.
        bool written = std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout) == outcome.out.size();
        // fflush is checked as well, since a buffered fwrite can report success before the bytes
        // reach the reader.
        if (std::fflush(stdout) != 0 || !written) {
            std::fputs("uvcc-helper: cannot write to standard output\n", stderr);
            return static_cast<int>(uvcc::ExitCode::Failure);
        }
    }
    return static_cast<int>(outcome.code);
}
