// The factory bank: each preset's name, its category and the plain value of every input but
// bypass (values[PARAM_BYPASS] stays 0; a preset never changes bypass). Values are in each
// parameter's own range and unit (dsp/params.cpp), toggles and the integer sync rate whole.
//
// Vowels are set as jaw (the first formant, 220 to 900 Hz) and tongue (the second, 650 to
// 2400 Hz) at sex 50 and age 100; the ones used here, roughly as a voice says them:
//   oo 22/22, oh 50/16, aw 68/20, ah 85/40, ae 78/74, eh 62/80, ee 14/96.
// The envelope follower rides the input's level, so its amounts are set for a guitar or bass
// at ordinary level (the demo's phrase): larger amounts keep the pedal at the toe.
#include "dsp/factory_presets.h"

namespace {

// Rows below list values in parameter order, grouped per line:
//   position, mix,
//   heel jaw, tongue, color, sex, age,   mid on, mid jaw, tongue, color, sex, age,
//   toe jaw, tongue, color, sex, age,
//   lfo on, waveform, amount, bias, skew, sync, free rate, sync rate, sync phase,
//   env on, amount, attack, release,   bypass (always 0)
constexpr const char* kPedal = "Pedal";
constexpr const char* kAuto = "Auto-wah";
constexpr const char* kSync = "Tempo sync";
constexpr const char* kSweep = "Vowel sweep";
constexpr const char* kTalk = "Talk box";
constexpr const char* kSpecial = "Special";

}  // namespace

const FactoryPreset factory_presets[] = {
    // A low, throaty wah from a closed oo at the heel to an open aw at the toe.
    {"Dark Pedal", kPedal,
     {50, 100,
      5, 5, 20, 100, 100,   0, 46.7, 71.3, 45, 50, 100,
      68, 20, 30, 100, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // The familiar pedal wah, oo at the heel to a bright ah at the toe.
    {"Classic Pedal", kPedal,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // A thin, cutting wah that reaches a nasal ae at the toe.
    {"Bright Pedal", kPedal,
     {50, 100,
      50, 16, 60, 30, 80,   0, 46.7, 71.3, 45, 50, 100,
      78, 74, 85, 30, 80,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // A wah parked half way: the midrange honk of a cocked pedal.
    {"Half Cocked", kPedal,
     {45, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // Parked near the toe: a nasal, forward lead tone.
    {"Toe Down Honk", kPedal,
     {85, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      78, 74, 70, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // Each pick attack opens the wah and it falls back quickly: funk rhythm guitar.
    {"Funk Quack", kAuto,
     {0, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 40, 2, 60,   0}},
    // The vowel opens slowly under sustained notes and closes as they fade.
    {"Slow Bloom", kAuto,
     {0, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      85, 40, 50, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 15, 150, 600,   0}},
    // Envelope wah for bass: a deep voice, a short attack, the dry low end kept.
    {"Bass Quack", kAuto,
     {0, 75,
      0, 0, 10, 100, 100,   0, 46.7, 71.3, 45, 50, 100,
      70, 35, 30, 100, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 25, 3, 90,   0}},
    // Rests bright and swallows each attack toward oo, then opens again.
    {"Reverse Quack", kAuto,
     {100, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, -20, 2, 120,   0}},
    // A light touch-wah, half wet, for clean chords.
    {"Gentle Auto", kAuto,
     {20, 50,
      50, 16, 40, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      85, 40, 50, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 12, 10, 150,   0}},
    // Attacks speak oo, ah, ee through the mid setting.
    {"Touch Talker", kAuto,
     {0, 100,
      22, 22, 32.7, 50, 100,   1, 85, 40, 45, 50, 100,
      14, 96, 70, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 15, 5, 200,   0}},
    // A sine wah sweeping once per quarter note.
    {"Quarter Wah", kSync,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      1, 1, 100, 0, 0, 1, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // A triangle wah on eighth notes.
    {"Eighth Wah", kSync,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      1, 2, 100, 0, 0, 1, 2, 11, 0,
      0, 100, 100, 100,   0}},
    // A square wave flips heel and toe every sixteenth note.
    {"Sixteenth Chop", kSync,
     {50, 100,
      50, 16, 40, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      78, 74, 60, 50, 100,
      1, 3, 80, 0, 0, 1, 2, 14, 0,
      0, 100, 100, 100,   0}},
    // Eighth-note triplets that lean on the toe.
    {"Triplet Swing", kSync,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      85, 40, 50, 50, 100,
      1, 2, 100, 0, 60, 1, 2, 12, 0,
      0, 100, 100, 100,   0}},
    // A sine on dotted eighths that crosses the beat.
    {"Dotted Eighth", kSync,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      1, 1, 100, 0, 0, 1, 2, 10, 0,
      0, 100, 100, 100,   0}},
    // A slow sine over two beats, for pads and held chords.
    {"Half Note Sweep", kSync,
     {50, 100,
      50, 16, 40, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      78, 74, 60, 50, 100,
      1, 1, 100, 0, 0, 1, 2, 5, 0,
      0, 100, 100, 100,   0}},
    // A new random vowel on every sixteenth note.
    {"Random Sixteenths", kSync,
     {50, 100,
      22, 22, 32.7, 50, 100,   1, 62, 80, 45, 50, 100,
      85, 40, 55.1, 50, 100,
      1, 4, 100, 0, 0, 1, 2, 14, 0,
      0, 100, 100, 100,   0}},
    // Oo, ah, ee and back every four seconds: a triangle at a quarter of a hertz.
    {"Slow Vowels", kSweep,
     {50, 100,
      22, 22, 32.7, 50, 100,   1, 85, 40, 45, 50, 100,
      14, 96, 70, 50, 100,
      1, 2, 100, 0, 0, 0, 0.25, 8, 0,
      0, 100, 100, 100,   0}},
    // A gentle sine around the middle of the pedal, half a hertz.
    {"Breathing", kSweep,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      1, 1, 50, 0, 0, 0, 0.5, 8, 0,
      0, 100, 100, 100,   0}},
    // A quick, shallow shimmer of the vowel, five times a second.
    {"Vowel Vibrato", kSweep,
     {50, 100,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      1, 1, 15, 0, 0, 0, 5, 8, 0,
      0, 100, 100, 100,   0}},
    // The pedal speaks oo at the heel, ah in the middle, ee at the toe.
    {"Oo Ah Ee", kTalk,
     {50, 100,
      22, 22, 32.7, 50, 100,   1, 85, 40, 45, 50, 100,
      14, 96, 70, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // The talk-box wow, oo through oh to ah, on each attack.
    {"Wow Wow", kTalk,
     {0, 100,
      8, 10, 32.7, 50, 100,   1, 50, 16, 45, 50, 100,
      85, 40, 55.1, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 18, 4, 160,   0}},
    // Ee through eh to a wide ah, slowly swept: a talk-box yeah.
    {"Yeah", kTalk,
     {50, 100,
      14, 96, 70, 50, 100,   1, 62, 80, 45, 50, 100,
      85, 40, 55.1, 50, 100,
      1, 2, 100, 0, -60, 0, 0.4, 8, 0,
      0, 100, 100, 100,   0}},
    // A small, high voice from ee to ah under the pedal.
    {"Child Voice", kTalk,
     {50, 100,
      14, 96, 70, 0, 0,   1, 62, 80, 60, 0, 0,
      85, 40, 60, 0, 0,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // A fixed, gentle vowel mixed in at a third: a vocal touch on the mix.
    {"Subtle Presence", kSpecial,
     {60, 35,
      22, 22, 33, 50, 100,   0, 46.7, 71.3, 45, 50, 100,
      92, 62, 55, 50, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      0, 100, 100, 100,   0}},
    // The highest formants, thrashed by a fast random LFO.
    {"Screech", kSpecial,
     {50, 100,
      62, 80, 80, 0, 0,   0, 46.7, 71.3, 45, 50, 100,
      100, 100, 100, 0, 0,
      1, 4, 100, 0, 0, 0, 12, 8, 0,
      0, 100, 100, 100,   0}},
    // A deep male voice opened by the envelope: grunts for bass and drums.
    {"Growl", kSpecial,
     {0, 100,
      0, 0, 0, 100, 100,   0, 46.7, 71.3, 45, 50, 100,
      55, 10, 10, 100, 100,
      0, 1, 100, 0, 0, 0, 2, 8, 0,
      1, 25, 5, 120,   0}},
};

const size_t factory_preset_count = sizeof factory_presets / sizeof factory_presets[0];
