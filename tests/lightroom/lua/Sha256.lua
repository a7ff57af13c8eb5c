-- SHA-256 for the tests' stand-in of Lightroom's digest service, in plain
-- arithmetic (no bit operators), so that it runs under Lua 5.1 as Lightroom
-- Classic's Lua is and under Lua 5.4 alike: every value is a whole number
-- below 2^32, exact in a double. Slow, and only for the small decision files
-- of the tests.

local M = {}

local K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
}

local TWO32 = 4294967296
local floor = math.floor

-- The exclusive or and the and of two bytes, from tables of all pairs.
local XOR, AND = {}, {}
do
    for a = 0, 255 do
        for b = 0, 255 do
            local x, y, bit, xr, ar = a, b, 1, 0, 0
            for _ = 1, 8 do
                local p, q = x % 2, y % 2
                if p ~= q then xr = xr + bit end
                if p == 1 and q == 1 then ar = ar + bit end
                x, y, bit = (x - p) / 2, (y - q) / 2, bit * 2
            end
            XOR[a * 256 + b] = xr
            AND[a * 256 + b] = ar
        end
    end
end

local function bytewise(table_, a, b)
    local result, scale = 0, 1
    for _ = 1, 4 do
        local x, y = a % 256, b % 256
        result = result + table_[x * 256 + y] * scale
        a, b, scale = (a - x) / 256, (b - y) / 256, scale * 256
    end
    return result
end

local function bxor(a, b) return bytewise(XOR, a, b) end
local function band(a, b) return bytewise(AND, a, b) end
local function bnot(a) return TWO32 - 1 - a end
local function rshift(a, n) return floor(a / 2 ^ n) end
local function rrotate(a, n)
    local low = a % 2 ^ n
    return floor(a / 2 ^ n) + low * 2 ^ (32 - n)
end

local function word(bytes, at)
    local a, b, c, d = string.byte(bytes, at, at + 3)
    return ((a * 256 + b) * 256 + c) * 256 + d
end

-- The big-endian eight bytes of the bit length of `length` bytes.
local function lengthBytes(length)
    local bits = length * 8
    local out = {}
    for i = 8, 1, -1 do
        local byte = bits % 256
        out[i] = string.char(byte)
        bits = (bits - byte) / 256
    end
    return table.concat(out)
end

-- The digest of `bytes` as 64 lower-case hexadecimal digits.
function M.hex(bytes)
    local h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
    local length = #bytes
    local padded = bytes .. "\128" .. string.rep("\0", (55 - length) % 64) .. lengthBytes(length)
    local w = {}
    for chunk = 1, #padded, 64 do
        for i = 0, 15 do w[i] = word(padded, chunk + i * 4) end
        for i = 16, 63 do
            local s0 = bxor(bxor(rrotate(w[i - 15], 7), rrotate(w[i - 15], 18)), rshift(w[i - 15], 3))
            local s1 = bxor(bxor(rrotate(w[i - 2], 17), rrotate(w[i - 2], 19)), rshift(w[i - 2], 10))
            w[i] = (w[i - 16] + s0 + w[i - 7] + s1) % TWO32
        end
        local a, b, c, d, e, f, g, hh = h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8]
        for i = 0, 63 do
            local s1 = bxor(bxor(rrotate(e, 6), rrotate(e, 11)), rrotate(e, 25))
            local choice = bxor(band(e, f), band(bnot(e), g))
            local t1 = (hh + s1 + choice + K[i + 1] + w[i]) % TWO32
            local s0 = bxor(bxor(rrotate(a, 2), rrotate(a, 13)), rrotate(a, 22))
            local majority = bxor(bxor(band(a, b), band(a, c)), band(b, c))
            local t2 = (s0 + majority) % TWO32
            hh, g, f, e, d, c, b, a = g, f, e, (d + t1) % TWO32, c, b, a, (t1 + t2) % TWO32
        end
        h[1] = (h[1] + a) % TWO32
        h[2] = (h[2] + b) % TWO32
        h[3] = (h[3] + c) % TWO32
        h[4] = (h[4] + d) % TWO32
        h[5] = (h[5] + e) % TWO32
        h[6] = (h[6] + f) % TWO32
        h[7] = (h[7] + g) % TWO32
        h[8] = (h[8] + hh) % TWO32
    end
    local out = {}
    for i = 1, 8 do out[i] = string.format("%08x", h[i]) end
    return table.concat(out)
end

return M
