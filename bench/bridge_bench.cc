// The script bridge without a browser, through the headless host: command
// dispatch through callc, asyncallc throughput until every callback has
// run, and page calls carried from another thread to the UI thread.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <memory>

#include "ui/headless_host.h"

namespace Zerapet::UI {
namespace {

Variant TrivialCommand(IBSDialog*, const Variant&, const Variant& a1, const Variant&,
                       const Variant&, const Variant&) {
  return a1;
}

// A page callback that only counts its calls.
class CountingCallback final : public IScriptObject {
 public:
  HResult Invoke(std::u16string_view, std::span<const Variant>, Variant&) override {
    calls_.fetch_add(1, std::memory_order_relaxed);
    return hresult::kOk;
  }
  long calls() const { return calls_.load(); }

 private:
  std::atomic<long> calls_{0};
};

// callc as the page makes it on the UI thread: the dispatch itself.
void BM_CallcDispatch(benchmark::State& state) {
  HeadlessHost host(&TrivialCommand);
  const Variant command = Variant::BStr(u"get_pc_user");
  const Variant a1 = Variant::I4(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(host.external().Callc(command, a1, {}, {}, {}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallcDispatch);

// callc from a thread other than the UI thread: carried there and back.
void BM_CallcFromAnotherThread(benchmark::State& state) {
  HeadlessHost host(&TrivialCommand);
  const Variant command = Variant::BStr(u"get_pc_user");
  for (auto _ : state) benchmark::DoNotOptimize(host.Callc(command, Variant::I4(1)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallcFromAnotherThread);

// asyncallc: a batch of calls, timed until every callback has run on the
// UI thread.
void BM_AsyncallcThroughput(benchmark::State& state) {
  const auto batch = state.range(0);
  HeadlessHost host(&TrivialCommand);
  host.SetRecording(false);
  auto callback = std::make_shared<CountingCallback>();
  const Variant callback_value = Variant::Dispatch(callback);
  const Variant command = Variant::BStr(u"do_check");
  for (auto _ : state) {
    for (std::int64_t i = 0; i < batch; ++i) {
      host.external().Asyncallc(callback_value, command, Variant::I4(1), {}, {}, {});
    }
    host.WaitForTasks();
  }
  state.SetItemsProcessed(state.iterations() * batch);
  if (callback->calls() != state.iterations() * batch) state.SkipWithError("callbacks lost");
}
BENCHMARK(BM_AsyncallcThroughput)->Arg(1000)->UseRealTime();

// CallScript from a non-UI thread: one cross-thread round trip each.
void BM_CrossThreadCallScript(benchmark::State& state) {
  HeadlessHost host;
  host.SetRecording(false);
  const std::array<Variant, 3> args{Variant::Int(50), Variant::Int(3), Variant::Bool(false)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(host.CallScript(u"setProgress", args, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossThreadCallScript)->UseRealTime();

}  // namespace
}  // namespace Zerapet::UI

BENCHMARK_MAIN();
