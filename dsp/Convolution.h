// The full linear convolution of a signal block with a kernel, computed
// directly: y[m] = Σ_k x[k] · h[m − k] for m = 0 … na + nb − 2.
//
// The buffers are kept between calls and resized only when the pair of
// lengths changes, so a caller with fixed block and kernel sizes causes no
// allocation after its first call. One owner, one thread at a time.
#pragma once

#include <memory>
#include <span>

class Convolution {
public:
    // n: the initial size of both buffers (0 leaves them empty).
    explicit Convolution(int n = 0);
    ~Convolution();

    Convolution(const Convolution&) = delete;
    Convolution& operator=(const Convolution&) = delete;

    // x ∗ h, na + nb − 1 values (nothing when x or h is empty), as a view of
    // this object's result buffer, valid until the next call or destruction.
    std::span<const double> process(std::span<const double> x, std::span<const double> h);

    struct impl;

private:
    std::unique_ptr<impl> m_impl;
};
