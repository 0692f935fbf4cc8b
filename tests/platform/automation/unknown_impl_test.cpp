// The counted IUnknown part every automation object inherits: which interfaces it answers,
// and that the last of many concurrent Releases deletes the object exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/automation/unknown_impl.h"

namespace {

constexpr IID IID_IProbe = {
    0x5A1E0001, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
constexpr IID IID_IOther = {
    0x5A1E0002, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

struct IProbe : IUnknown {
  protected:
    ~IProbe() = default;
};

// Answers IID_IProbe besides IUnknown; counts its destructions in *deleted.
class Probe final : public CUnknownImpl<IProbe> {
  public:
    explicit Probe(std::atomic<int>* deleted) : m_deleted(deleted) {}

  private:
    ~Probe() override { m_deleted->fetch_add(1); }
    bool Implements(REFIID riid) const override { return riid == IID_IProbe; }

    std::atomic<int>* const m_deleted;
};

TEST(UnknownImpl, AnswersIUnknownAndTheNamedInterfacesWithOneReferenceEach) {
    std::atomic<int> deleted{0};
    IProbe* probe = new Probe(&deleted);
    for (const IID& iid : {IID_IUnknown, IID_IProbe}) {
        void* out = nullptr;
        EXPECT_EQ(probe->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, probe);
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(probe->QueryInterface(IID_IOther, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(probe->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The creator's reference and the two that QueryInterface handed out.
    EXPECT_EQ(probe->Release(), 2u);
    EXPECT_EQ(probe->AddRef(), 3u);
    EXPECT_EQ(probe->Release(), 2u);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(deleted.load(), 1);
}

TEST(UnknownImpl, ConcurrentReferencesDeleteTheObjectOnceAfterTheLastRelease) {
    std::atomic<int> deleted{0};
    IProbe* probe = new Probe(&deleted);
    constexpr int kThreads = 4;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        probe->AddRef();  // each thread's own reference, dropped last
        threads.emplace_back([probe] {
            for (int i = 0; i < kRounds; ++i) {
                probe->AddRef();
                probe->Release();
            }
            probe->Release();
        });
    }
    probe->Release();  // the creator's
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(deleted.load(), 1);
}

}  // namespace
