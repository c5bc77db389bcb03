#pragma once

// How uvcc-helper reports what went wrong: the value-or-failure type every
// back end and command passes along, with an exit code of the contract.

#include "helpercontract.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace uvcc {

struct Failure {
    ExitCode code = ExitCode::Failure;
    std::string message; // one line, for standard error
    int systemError = 0; // the errno behind it, where there is one
};

// A value or the reason there is none.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}
    explicit operator bool() const { return m_value.has_value(); }
    // value() only when the result holds one; failure() only when it does not.
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const Failure &failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

// An argument as a diagnostic shows it: quoted, shortened, and with control
// characters escaped, so that whatever the caller passed the diagnostic stays
// one readable line.
std::string printable(std::string_view text);

} // namespace uvcc
