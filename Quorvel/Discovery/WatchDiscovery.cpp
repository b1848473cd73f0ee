/*
 * Copies out the groups, generations and retry paths a discovery reports.
 */
#include "Discovery/WatchDiscovery.h"

#include "Discovery/DJIFolderReader.h"

WatchDiscovery WatchDiscovery::from(const DJIFolderReader::Discovery& discovery) {
    return WatchDiscovery{discovery.groups, discovery.metadataGenerations, discovery.retryPaths};
}
