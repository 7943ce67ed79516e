/*
 * Times enciphering and deciphering of the same generated item text under one key, with input
 * built before the timed loop and one output string shared by its iterations.
 */
#include "Encipherment/Encipherment.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About the item text of a model of three genes of length 17.
std::string itemText()
{
    std::string text;
    // Integer division gives the gene: items 0 to 16 get g=0, 17 to 33 g=1, 34 to 50 g=2.
    for (int i = 0; i < 51; ++i)
        text += "<itm i=" + std::to_string(i) + " t=0 g=" + std::to_string(i / 17) + " l=17>-1</itm>";
    return text;
}

const std::string kKey = "120Bench-Item-Key-18c";

void EncipherItems(benchmark::State& state)
{
    const std::string plain = itemText();
    std::string out;
    for (auto _ : state) {
        Encipherment::Encipher(plain, kKey, out);
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(plain.size()) + " bytes");
}
BENCHMARK(EncipherItems);

void DecipherItems(benchmark::State& state)
{
    std::string text;
    // Must use the key that the loop deciphers with; runs once, untimed.
    Encipherment::Encipher(itemText(), kKey, text);
    std::string out;
    for (auto _ : state) {
        Encipherment::Decipher(text, kKey, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(DecipherItems);

}  // namespace
