// The one base of every typed failure in Selvarin, and the template of the
// failures that are one of a fixed list of cases. Each failure carries the
// message the user is shown (Japanese, as the system's texts give it).
#pragma once

#include <cstddef>
#include <exception>
#include <iterator>
#include <string>

namespace selvarin {

class Error : public std::exception {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// The message of a caught error, for texts that quote it; empty for none.
std::string describeError(const std::exception_ptr& error);

// A failure that is one of a fixed list of cases. Values compare by case.
// A type lists its cases once, as `name, message` pairs of an X-macro, and
// declares them inside its body with SELVARIN_FAILURE_CASES:
//
//   #define SELVARIN_EXAMPLE_FAILURE_CASES(X) X(first, "…") X(second, "…")
//   class ExampleFailure : public TypedFailure<ExampleFailure> {
//   public:
//       SELVARIN_FAILURE_CASES(ExampleFailure, SELVARIN_EXAMPLE_FAILURE_CASES)
//   };
//
// which gives the enumeration `Case`, the constructor from a case, a factory
// per case (`ExampleFailure::first()`), `which()` and `messageFor(Case)`.
// A type whose messages are not fixed derives from the template alone.
template <class Derived>
class TypedFailure : public Error {
public:
    friend bool operator==(const Derived& a, const Derived& b) noexcept {
        return static_cast<const TypedFailure&>(a).caseIndex_ == static_cast<const TypedFailure&>(b).caseIndex_;
    }

protected:
    TypedFailure(std::size_t caseIndex, std::string message) : Error(std::move(message)), caseIndex_(caseIndex) {}
    std::size_t caseIndex() const noexcept { return caseIndex_; }

private:
    std::size_t caseIndex_;
};

#define SELVARIN_FAILURE_CASE_NAME(name, message) name,
#define SELVARIN_FAILURE_CASE_MESSAGE(name, message) message,
#define SELVARIN_FAILURE_CASE_FACTORY(name, message) \
    static Self name() { return Self(Case::name); }

#define SELVARIN_FAILURE_CASES(Type, LIST)                                                             \
    using Self = Type;                                                                                 \
    enum class Case { LIST(SELVARIN_FAILURE_CASE_NAME) };                                              \
    explicit Type(Case which) : TypedFailure(static_cast<std::size_t>(which), messageFor(which)) {}    \
    LIST(SELVARIN_FAILURE_CASE_FACTORY)                                                                \
    Case which() const noexcept { return static_cast<Case>(caseIndex()); }                             \
    /* The message of `which`; empty for a value outside the list. */                                  \
    static const char* messageFor(Case which) noexcept {                                               \
        static constexpr const char* kMessages[] = {LIST(SELVARIN_FAILURE_CASE_MESSAGE)};              \
        const auto index = static_cast<std::size_t>(which);                                            \
        return index < std::size(kMessages) ? kMessages[index] : "";                                   \
    }

}  // namespace selvarin
