#pragma once
#include <cstdint>
#include <memory>

#include "image/image.h"

namespace rec {

// Lanczos-3 resampling fed one source row at a time, holding only the rows that the
// vertical windows still need: a large picture is resampled while it is decoded.
class Lanczos3Rows {
 public:
  // Throws std::runtime_error when a size is not positive.
  Lanczos3Rows(int sourceWidth, int sourceHeight, int width, int height);
  ~Lanczos3Rows();
  Lanczos3Rows(const Lanczos3Rows&) = delete;
  Lanczos3Rows& operator=(const Lanczos3Rows&) = delete;

  // Room for one RGBA source row, with the spare bytes past its end that push needs.
  [[nodiscard]] std::uint8_t* rowBuffer();
  // How many readable bytes push needs past a row's end (zeros or any values).
  [[nodiscard]] std::size_t rowSlack() const;
  // The next source row, top to bottom.
  void push(const std::uint8_t* rgba);
  // The result, once every source row has been pushed.
  [[nodiscard]] Image finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the resampler may use AVX2 where the processor has it (the default); tests turn
// it off to cover the SSE2 path.
void allowWideSimd(bool allowed);

}  // namespace rec
