// Records of the request layer that travel in ServiceAPI documents beside the management
// library's own (hxapi.h).
#pragma once

#include <cstdint>

// The maker's extended NIC counters as request 15 answers them: 106 counters in the order of
// their element form; all ones means "not available".
typedef struct _XML_HX_QARN_STATISTICS_EX {
    // Position is what identifies a counter here: these 37 take indexes 0 to 36, and a new name
    // belongs where its element stands, not at the end. Splitting the list into several
    // declarations adds no padding, since every member is a uint64_t.
    uint64_t ifHCInOctets, etherStatsFragments, ifHCInUcastPkts, ifHCInMulticastPkts,
        ifHCInBroadcastPkts, dot3StatsFCSErrors, dot3StatsAlignmentErrors, xonPauseFramesReceived,
        xoffPauseFramesReceived, macControlFramesReceived, xoffStateEntered,
        dot3StatsFramesTooLong, etherStatsJabbers, etherStatsUndersizePkts, inRangeLengthError,
        outRangeLengthError, etherStatsPkts64Octets, etherStatsPkts65Octetsto127Octets,
        etherStatsPkts128Octetsto255Octets, etherStatsPkts256Octetsto511Octets,
        etherStatsPkts512Octetsto1023Octets, etherStatsPkts1024Octetsto1522Octets,
        etherStatsPkts1523Octetsto2047Octets, etherStatsPkts2048Octetsto4095Octets,
        etherStatsPkts4096Octetsto8191Octets, etherStatsPkts8192Octetsto9022Octets,
        ifHCOutOctets, etherStatsCollisions, outXonSent, outXoffSent, flowControlDone,
        dot3StatsInternalMacTransmitErrors, dot3StatsSingleCollisionFrames,
        dot3StatsMultipleCollisionFrames, dot3StatsDeferredTransmissions,
        dot3StatsExcessiveCollisions, dot3StatsLateCollisions;
    // One counter for each collision count from 2 to 15, so 14 in all, at indexes 37 to 50.
    uint64_t dot3Collided2Times, dot3Collided3Times, dot3Collided4Times, dot3Collided5Times,
        dot3Collided6Times, dot3Collided7Times, dot3Collided8Times, dot3Collided9Times,
        dot3Collided10Times, dot3Collided11Times, dot3Collided12Times, dot3Collided13Times,
        dot3Collided14Times, dot3Collided15Times;
    uint64_t ifHCOutUcastPkts, ifHCOutMulticastPkts, ifHCOutBroadcastPkts,
        dot3StatsCarrierSenseErrors, ifOutDiscards, ifOutErrors;
    // Slot n is counter 57 + n: COSIfHCInPkts[3] is counter 60, at byte 480.
    uint64_t COSIfHCInPkts[16];
    uint64_t COSFramesDroppedDueToFilters, nicDmaWriteQueueFull, nicDmaWriteHighPriQueueFull,
        nicNoMoreRxBDs, ifInDiscards, ifInErrors, nicRecvThresholdHit;
    // Seven single counters separate this array from the receive one, so slot n is counter 80 + n.
    uint64_t COSIfHCOutPkts[16];
    uint64_t nicDmaReadQueueFull, nicDmaReadHighPriQueueFull, nicSendDataCompQueueFull,
        nicRingSetSendProdIndex, nicRingStatusUpdate, nicInterrupts, nicAvoidedInterrupts,
        nicSendThresholdHit, TxLargeSendFrames, ifInNoBrbBuffer;
} XML_HX_QARN_STATISTICS_EX;

// 37 + 14 + 6 + 16 + 7 + 16 + 10 = 106, or 848 bytes. This catches a counter added or dropped, but
// not two swapped.
static_assert(sizeof(XML_HX_QARN_STATISTICS_EX) == 106 * 8, "106 counters");
