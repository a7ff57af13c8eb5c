/*
 * Turns a stored exception into text by rethrowing it, as its type can only be told in a handler.
 */
#include "platform/Error.h"

namespace selvarin {

std::string describeError(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "不明なエラー";
    }
}

}  // namespace selvarin
