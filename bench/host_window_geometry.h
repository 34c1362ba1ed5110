// The host's window origin and size in logical pixels, which the bench's
// window programs copy so that they draw as much as the host does.
#ifndef TAVOLINIX_BENCH_HOST_WINDOW_GEOMETRY_H_
#define TAVOLINIX_BENCH_HOST_WINDOW_GEOMETRY_H_

namespace bench {

constexpr int kHostLeft = 50;
constexpr int kHostTop = 50;
constexpr int kHostWidth = 1600;
constexpr int kHostHeight = 900;

}  // namespace bench

#endif  // TAVOLINIX_BENCH_HOST_WINDOW_GEOMETRY_H_
