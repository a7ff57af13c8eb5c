-- The line and field rules of the mailbox files: tab-separated UTF-8 lines
-- ended by one LF, identifiers in their 36-character upper-case form, times
-- in seconds since 2001-01-01 00:00:00 UTC with three decimals, counts in
-- plain decimal, texts percent-escaped byte by byte. Pure functions; the
-- same rules as the application's reader, written without the locale (a
-- Lightroom running in a locale with a decimal comma must still write ".").

local M = {}

M.countLimit = 99999999
-- A time stamp is fresh from 2 seconds ahead of now to less than 15 seconds behind it.
M.futureTolerance = 2
M.freshness = 15

-- The fields of `line` (without its LF) split at every tab; empty fields are kept.
function M.split(line)
    local fields = {}
    local start = 1
    while true do
        local tab = string.find(line, "\t", start, true)
        if not tab then
            fields[#fields + 1] = string.sub(line, start)
            return fields
        end
        fields[#fields + 1] = string.sub(line, start, tab - 1)
        start = tab + 1
    end
end

-- `fields` joined by tabs with one LF after them.
function M.line(fields)
    return table.concat(fields, "\t") .. "\n"
end

-- The fields of a file that holds exactly one line: it must end in LF, hold
-- no other LF and no CR. None otherwise.
function M.singleLine(bytes)
    if type(bytes) ~= "string" or #bytes == 0 then return nil end
    if string.sub(bytes, -1) ~= "\n" then return nil end
    local body = string.sub(bytes, 1, -2)
    if string.find(body, "\n", 1, true) or string.find(bytes, "\r", 1, true) then return nil end
    if not M.isUtf8(body) then return nil end
    return M.split(body)
end

-- True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
-- nothing above U+10FFFF).
function M.isUtf8(text)
    local i, n = 1, #text
    while i <= n do
        local c = string.byte(text, i)
        local length, low, high
        if c < 0x80 then
            length = 1
        elseif c >= 0xC2 and c <= 0xDF then
            length, low, high = 2, 0x80, 0xBF
        elseif c == 0xE0 then
            length, low, high = 3, 0xA0, 0xBF
        elseif c == 0xED then
            length, low, high = 3, 0x80, 0x9F
        elseif c >= 0xE1 and c <= 0xEF then
            length, low, high = 3, 0x80, 0xBF
        elseif c == 0xF0 then
            length, low, high = 4, 0x90, 0xBF
        elseif c >= 0xF1 and c <= 0xF3 then
            length, low, high = 4, 0x80, 0xBF
        elseif c == 0xF4 then
            length, low, high = 4, 0x80, 0x8F
        else
            return false
        end
        if length > 1 then
            if i + length - 1 > n then return false end
            local second = string.byte(text, i + 1)
            if second < low or second > high then return false end
            for k = i + 2, i + length - 1 do
                local b = string.byte(text, k)
                if b < 0x80 or b > 0xBF then return false end
            end
        end
        i = i + length
    end
    return true
end

local function keptAsIs(byte)
    return (byte >= 65 and byte <= 90) or (byte >= 97 and byte <= 122) or (byte >= 48 and byte <= 57) or
               byte == 45 or byte == 46 or byte == 95 or byte == 126
end

-- Every byte but ASCII letters, digits, "-", ".", "_" and "~" as "%" and two
-- upper-case hexadecimal digits.
function M.escape(text)
    local out = {}
    for i = 1, #text do
        local byte = string.byte(text, i)
        if keptAsIs(byte) then
            out[#out + 1] = string.char(byte)
        else
            out[#out + 1] = string.format("%%%02X", byte)
        end
    end
    return table.concat(out)
end

-- Percent escapes undone (either case of hexadecimal digits); none for a
-- lone or malformed "%" or for bytes that are not UTF-8.
function M.unescape(text)
    local out = {}
    local i, n = 1, #text
    while i <= n do
        local c = string.sub(text, i, i)
        if c == "%" then
            local hex = string.sub(text, i + 1, i + 2)
            if not string.find(hex, "^%x%x$") then return nil end
            out[#out + 1] = string.char(tonumber(hex, 16))
            i = i + 3
        else
            out[#out + 1] = c
            i = i + 1
        end
    end
    local decoded = table.concat(out)
    if not M.isUtf8(decoded) then return nil end
    return decoded
end

-- True for a canonical identifier: 36 characters, upper-case hexadecimal
-- digits in groups of 8-4-4-4-12 joined by hyphens.
function M.isIdentifier(text)
    if type(text) ~= "string" or #text ~= 36 then return false end
    return string.find(text, "^[0-9A-F]+%-[0-9A-F]+%-[0-9A-F]+%-[0-9A-F]+%-[0-9A-F]+$") ~= nil and
               string.sub(text, 9, 9) == "-" and string.sub(text, 14, 14) == "-" and
               string.sub(text, 19, 19) == "-" and string.sub(text, 24, 24) == "-"
end

-- A whole number in plain decimal text.
function M.integerText(value)
    return string.format("%d", value)
end

-- Seconds written with exactly three decimals and "." as the decimal point
-- whatever the locale, rounded to the nearest millisecond, "-" before 2001.
function M.formatSeconds(seconds)
    local negative = seconds < 0
    local millis = math.floor(math.abs(seconds) * 1000 + 0.5)
    local whole = math.floor(millis / 1000)
    local fraction = millis - whole * 1000
    local sign = ""
    if negative and millis > 0 then sign = "-" end
    return string.format("%s%d.%03d", sign, whole, fraction)
end

-- A time written in plain decimal (an optional sign, digits, optionally "."
-- and more digits), read without the locale; none for anything else.
function M.parseSeconds(text)
    if type(text) ~= "string" then return nil end
    local sign, whole, fraction = string.match(text, "^([+-]?)(%d+)%.?(%d*)$")
    if not whole then return nil end
    if fraction == "" and string.sub(text, -1) == "." then return nil end
    if #whole > 15 or #fraction > 9 then return nil end
    local value = tonumber(whole)
    if #fraction > 0 then value = value + tonumber(fraction) / (10 ^ #fraction) end
    if sign == "-" then value = -value end
    return value
end

-- A signed whole number of at most 15 digits (an optional sign, digits
-- only); none otherwise.
function M.parseInteger(text)
    if type(text) ~= "string" then return nil end
    local sign, digits = string.match(text, "^([+-]?)(%d+)$")
    if not digits or #digits > 15 then return nil end
    local value = tonumber(digits)
    if sign == "-" then value = -value end
    return value
end

-- A count from 0 to 99,999,999; none otherwise.
function M.parseCount(text)
    local value = M.parseInteger(text)
    if not value or value < 0 or value > M.countLimit then return nil end
    return value
end

-- True when the time stamp `text` is at most 2 seconds ahead of `now` and
-- less than 15 seconds old.
function M.fresh(text, now)
    local value = M.parseSeconds(text)
    if not value then return false end
    local age = now - value
    return age >= -M.futureTolerance and age < M.freshness
end

return M
