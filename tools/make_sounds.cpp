// Synthesizes the program's alert sounds into <resources folder>/sounds/<Name>.wav:
// mono, 16-bit, 22050 Hz, each under a second.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Sample rate in Hz; sample times, the resonator coefficients and the WAV header all derive from
// it, so pitch and timing follow this one value.
constexpr int rate = 22050;
constexpr double pi = std::numbers::pi;

// Rising then exponentially falling envelope; attack and decay in seconds.
double env(double t, double attack, double decay)
{
    // Delayed notes pass negative times, which stay silent.
    if (t < 0)
        return 0;
    // Attack and decay are time constants, not durations: env(0.16, 0.004, 0.16) is about (1 -
    // e^-40) * e^-1 ≈ 0.37.
    return (1 - std::exp(-t / attack)) * std::exp(-t / decay);
}

double sine(double t, double freq)
{
    return std::sin(2 * pi * freq * t);
}

// Deterministic white noise, so every run writes the same files.
class Noise {
public:
    // Xorshift step; left shifts on the unsigned state wrap by definition, and dividing by 2^31
    // then subtracting 1 maps 0..2^32-1 onto [-1, 1).
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }

private:
    // The seed must be nonzero, since xorshift keeps a zero state at zero and the noise would be
    // silence.
    std::uint32_t state = 0x9e3779b9u;
};

// Two-pole resonator that turns noise into a breathy tone around `freq`.
class Resonator {
public:
    // Poles sit at radius r and angle 2π·freq/rate. For freq 880 and bandwidth 60, r ≈
    // exp(-0.00855) ≈ 0.9915 and gain ≈ 0.0085, which is why callers scale its output by large
    // factors.
    Resonator(double freq, double bandwidth)
    {
        const double r = std::exp(-pi * bandwidth / rate);
        a1 = 2 * r * std::cos(2 * pi * freq / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double operator()(double x)
    {
        // Each call advances the filter by one sample, so it must be called once per sample in
        // time order.
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double a1, a2, gain, y1 = 0, y2 = 0;
};

// Phase-accumulating oscillator for tones whose pitch glides.
class Glide {
public:
    // Accumulating the per-sample phase step keeps the waveform continuous while freq changes
    // between calls; each call is one sample.
    double sineAt(double freq)
    {
        phase += 2 * pi * freq / rate;
        return std::sin(phase);
    }
    // Several harmonics with amplitude 1/n^tilt: a buzzier tone.
    double harmonicsAt(double freq, int count, double tilt)
    {
        // All harmonics share this one phase at n times it, so they stay locked together through a
        // glide.
        phase += 2 * pi * freq / rate;
        double sum = 0;
        for (int n = 1; n <= count; ++n)
            sum += std::sin(n * phase) / std::pow(n, tilt);
        return sum;
    }

private:
    double phase = 0;
};

// A struck tone: fundamental and a few partials, each with its own decay.
struct Partial {
    double ratio, level, decay;
};

// The attack is shared by every partial, while each partial decays on its own time constant.
double struck(double t, double freq, std::initializer_list<Partial> partials, double attack = 0.002)
{
    double sum = 0;
    for (const Partial &p : partials)
        sum += p.level * sine(t, freq * p.ratio) * env(t, attack, p.decay);
    return sum;
}

using Voice = std::function<double(double t)>;

std::vector<double> synth(double seconds, const Voice &voice)
{
    // The length truncates: 0.6 s gives 13230 samples.
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    // Voices are called once per sample in increasing time, which the Noise, Resonator and Glide
    // state captured by the voices depends on.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = voice(static_cast<double>(i) / rate);
    return out;
}

// Peak to -3 dBFS, 8 ms fade-in guard and 15 ms fade-out so nothing clicks.
void finish(std::vector<double> &s)
{
    // Starting above zero keeps the scale finite for an all-silent buffer.
    double peak = 1e-9;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    const double scale = 0.707 / peak;
    const std::size_t fadeIn = rate * 8 / 10000, fadeOut = rate * 15 / 1000;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double g = scale;
        if (i < fadeIn)
            g *= static_cast<double>(i) / fadeIn;
        // The last 330 samples (15 ms at 22050 Hz) ramp down: i = size - 330 keeps full gain and
        // the final sample gets 1/330 of it.
        if (i + fadeOut > s.size())
            g *= static_cast<double>(s.size() - i) / fadeOut;
        s[i] *= g;
    }
}

void put16(std::ofstream &f, std::uint16_t v)
{
    // Little-endian, low byte first, as WAV requires.
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}

void put32(std::ofstream &f, std::uint32_t v)
{
    put16(f, static_cast<std::uint16_t>(v & 0xffff));
    put16(f, static_cast<std::uint16_t>(v >> 16));
}

bool writeWav(const std::filesystem::path &path, const std::vector<double> &samples)
{
    std::ofstream f(path, std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size counts everything after this field: "WAVE", the 24-byte fmt chunk and the
    // 8-byte data header make 36, plus the samples.
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, rate);
    // Byte rate is rate times the 2-byte block align, 44100.
    put32(f, rate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (double v : samples)
        put16(f, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    // False when the file did not open or any write failed, since the stream's failure state
    // persists.
    return static_cast<bool>(f);
}

// Each sound gets its own character; the names are the program's sound names.
std::vector<double> basso()
{
    Glide g;
    return synth(0.6, [&](double t) {
        // Pitch drops from 128 Hz at t = 0 toward 98 Hz with a 40 ms time constant; the 1400 Hz
        // term is a click lasting a few milliseconds.
        const double f = 98 + 30 * std::exp(-t / 0.04);
        return g.harmonicsAt(f, 5, 1.6) * env(t, 0.004, 0.16) + 0.25 * sine(t, 1400) * env(t, 0.0005, 0.006);
    });
}

std::vector<double> blow()
{
    Noise n;
    Resonator low(880, 60), high(1760, 120);
    return synth(0.75, [&](double t) {
        const double x = n.next();
        // Resonator outputs are small (gain is 1 - r), hence the large weights.
        const double breath = 9 * low(x) + 3 * high(x);
        return (breath + 0.35 * sine(t, 880)) * env(t, 0.07, 0.22);
    });
}

std::vector<double> bottle()
{
    Glide g;
    Noise n;
    Resonator body(640, 200);
    return synth(0.45, [&](double t) {
        const double f = 600 + 140 * std::exp(-t / 0.015);
        return g.sineAt(f) * env(t, 0.003, 0.09) + 4 * body(n.next()) * env(t, 0.001, 0.012);
    });
}

std::vector<double> frog()
{
    Glide g;
    return synth(0.55, [&](double t) {
        // Two croaks, the second a little lower.
        const double second = t >= 0.24 ? 1.0 : 0.0;
        // At t = 0.2, local is 0.2 and past 0.16, so the gap is silent; at t = 0.3 the second
        // croak is at local 0.06.
        const double local = t - 0.24 * second;
        if (local > 0.16)
            return 0.0;
        // Squared half-sine window that is zero at both ends of each 0.16 s croak.
        const double shape = std::sin(pi * local / 0.16);
        const double flutter = 0.55 + 0.45 * sine(local, 38);
        return g.harmonicsAt(second ? 150 : 175, 8, 1.0) * shape * shape * flutter;
    });
}

std::vector<double> funk()
{
    return synth(0.6, [](double t) {
        // A formant that sweeps up and settles back gives the "bwow".
        const double centre = 500 + 1100 * std::sin(pi * std::min(t / 0.35, 1.0));
        const double f = 147;
        double sum = 0;
        for (int n = 1; n <= 14; ++n) {
            // Gaussian weight by distance from the centre in 350 Hz units: with the centre at
            // 1600, harmonic 11 (1617 Hz) gets about 1 and harmonic 4 (588 Hz) about 0.0002.
            const double d = (n * f - centre) / 350;
            sum += std::exp(-d * d) * sine(t, n * f) / std::sqrt(n);
        }
        return sum * env(t, 0.01, 0.2);
    });
}

std::vector<double> glass()
{
    return synth(0.95, [](double t) {
        return struck(t, 1568, {{1, 1, 0.32}, {2.51, 0.5, 0.16}, {3.42, 0.3, 0.09}, {5.1, 0.15, 0.04}});
    });
}

std::vector<double> hero()
{
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    return synth(0.95, [&](double t) {
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            // Note i starts i × 90 ms in, giving an arpeggio.
            const double local = t - i * 0.09;
            if (local < 0)
                continue;
            const bool last = i == 3;
            // Only the final note gets vibrato, with its depth ramping in over 0.2 s.
            const double vibrato = last ? 1 + 0.006 * sine(local, 6) * std::min(local / 0.2, 1.0) : 1;
            const double tone = sine(local, notes[i] * vibrato) + 0.45 * sine(local, 2 * notes[i] * vibrato)
                + 0.2 * sine(local, 3 * notes[i] * vibrato);
            sum += tone * env(local, 0.012, last ? 0.35 : 0.12) * (last ? 1.0 : 0.7);
        }
        return sum;
    });
}

std::vector<double> morse()
{
    // dit dit dah
    const double starts[] = {0.0, 0.12, 0.24}, lengths[] = {0.07, 0.07, 0.21};
    return synth(0.5, [&](double t) {
        double gate = 0;
        for (int i = 0; i < 3; ++i) {
            const double local = t - starts[i];
            if (local >= 0 && local <= lengths[i]) {
                const double edge = 0.006;
                // A trapezoid with 6 ms ramps at each end of the element; between and after the
                // elements the gate stays 0.
                gate = std::min({1.0, local / edge, (lengths[i] - local) / edge});
            }
        }
        return gate * (sine(t, 740) + 0.15 * sine(t, 2220));
    });
}

std::vector<double> ping()
{
    return synth(0.95, [](double t) {
        return struck(t, 1318.5, {{1, 1, 0.3}, {2.76, 0.12, 0.08}}, 0.001) * (1 + 0.04 * sine(t, 5.5));
    });
}

std::vector<double> pop()
{
    Glide g;
    return synth(0.16, [&](double t) {
        const double f = 180 + 900 * std::exp(-t / 0.012);
        return g.sineAt(f) * env(t, 0.0008, 0.035);
    });
}

std::vector<double> purr()
{
    Noise n;
    Resonator rumble(160, 90);
    Glide g;
    return synth(0.8, [&](double t) {
        const double flutter = 0.5 + 0.5 * sine(t, 24);
        const double body = 6 * rumble(n.next()) + 0.5 * g.harmonicsAt(82, 6, 1.3);
        // Half-sine swell over the full 0.8 s, silent at both ends.
        const double swell = std::sin(pi * std::min(t / 0.8, 1.0));
        return body * flutter * flutter * swell;
    });
}

std::vector<double> sosumi()
{
    // Two marimba notes, a fifth apart.
    auto note = [](double t, double f) {
        return t < 0 ? 0.0 : struck(t, f, {{1, 1, 0.16}, {3.93, 0.35, 0.03}, {9.2, 0.08, 0.01}}, 0.0015);
    };
    return synth(0.6, [&](double t) { return note(t, 783.99) + note(t - 0.13, 1174.66); });
}

std::vector<double> submarine()
{
    auto sonar = [](double t) {
        if (t < 0)
            return 0.0;
        const double f = 540 - 25 * std::min(t / 0.4, 1.0);
        return (sine(t, f) + 0.1 * sine(t, 2 * f)) * env(t, 0.006, 0.2);
    };
    // The second ping is an echo 0.38 s later at 0.3 level.
    return synth(0.95, [&](double t) { return sonar(t) + 0.3 * sonar(t - 0.38); });
}

std::vector<double> tink()
{
    return synth(0.22, [](double t) {
        return struck(t, 4186, {{1, 1, 0.035}, {1.47, 0.4, 0.02}}, 0.0004);
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        // Exit code 2 for wrong usage; 1 for a directory or write failure.
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "sounds";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }
    // Table order sets generation order, and each name becomes its file name.
    const std::pair<const char *, std::vector<double> (*)()> sounds[] = {
        {"Basso", basso}, {"Blow", blow},   {"Bottle", bottle}, {"Frog", frog},     {"Funk", funk},
        {"Glass", glass}, {"Hero", hero},   {"Morse", morse},   {"Ping", ping},     {"Pop", pop},
        {"Purr", purr},   {"Sosumi", sosumi}, {"Submarine", submarine}, {"Tink", tink},
    };
    int status = 0;
    for (const auto &[name, make] : sounds) {
        std::vector<double> samples = make();
        finish(samples);
        const auto path = dir / (std::string(name) + ".wav");
        // A failed write is reported and the loop goes on with the rest; status ends as 1.
        if (!writeWav(path, samples)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
