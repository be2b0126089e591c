/*
 * Lower-cases UTF-8 text with ICU by converting it to UTF-16, mapping the case there and
 * converting back. Each stage calls its function twice, first without a buffer to learn the length
 * and then into a string of that size, and a failure at any stage gives an empty optional.
 */
#include "platform/lowercase.h"

#include <cstdint>

#include <unicode/ustring.h>

namespace tindrel {

std::optional<std::string> lower_case_text(std::string_view text) {
    // ICU lengths are signed 32-bit, so the casts below need a bounded size; the quarter leaves
    // room for growth.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    std::int32_t wide_length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &wide_length, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD,
                         nullptr, &err);
    // Overflow is the expected answer to a measuring call, so it isn't a failure here.
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
    std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
    // ICU functions return at once when handed a failure code, so the overflow must be cleared
    // before the real call.
    err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), wide_length, nullptr, text.data(), static_cast<std::int32_t>(text.size()),
                         0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::nullopt;

    // Full lower-casing can lengthen the text (İ becomes i and a combining dot).
    err = U_ZERO_ERROR;
    std::int32_t lower_length = u_strToLower(nullptr, 0, wide.data(), wide_length, "", &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
    std::u16string lower(static_cast<std::size_t>(lower_length), u'\0');
    err = U_ZERO_ERROR;
    u_strToLower(lower.data(), lower_length, wide.data(), wide_length, "", &err);
    if (U_FAILURE(err)) return std::nullopt;

    err = U_ZERO_ERROR;
    std::int32_t out_length = 0;
    u_strToUTF8(nullptr, 0, &out_length, lower.data(), lower_length, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
    std::string out(static_cast<std::size_t>(out_length), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_length, nullptr, lower.data(), lower_length, &err);
    if (U_FAILURE(err)) return std::nullopt;
    return out;
}

} // namespace tindrel
