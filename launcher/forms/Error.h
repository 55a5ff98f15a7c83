#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace forms {

// What an operation of the forms layer throws when it fails.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The failure mode that skips a statement which fails and goes on with the
// next one, reporting nothing.
inline void skipFailures(std::initializer_list<std::function<void()>> statements)
{
    for (const auto &statement : statements) {
        try {
            statement();
        } catch (const std::exception &) {
        }
    }
}

} // namespace forms
