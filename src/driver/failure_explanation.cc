#include "driver/failure_explanation.h"

namespace kestro {

std::string_view StepWords(std::string_view) { return ""; }

Text FailureExplanation(const Failure& failure) { return "kestro: " + failure.message + "\n"; }

}  // namespace kestro
