package main

import (
	"fmt"
	"sort"
)

// A fault makes the server misbehave in one way, so that a client can be shown to end that connection
// with an error while its others go on.
type fault int

const (
	noFault         fault = iota
	faultReject           // every client is refused as one with wrong credentials is
	faultReset            // the connection is accepted, then each stream or the connection is reset
	faultStall            // the transport's handshake completes, the protocol is never answered
	faultMute             // not a packet or byte is ever answered, not even the handshake
	faultForge            // answers carry malformed or forged frames
	faultFlood            // a flood of datagrams, frames or streams goes to the client
	faultDissociate       // tuic: the server ends an association soon after each answer it sends
)

var faults = map[string]fault{
	"reject": faultReject, "reset": faultReset, "stall": faultStall, "mute": faultMute,
	"forge": faultForge, "flood": faultFlood, "dissociate": faultDissociate,
}

func faultNames() []string {
	names := make([]string, 0, len(faults))
	for name := range faults {
		names = append(names, name)
	}
	sort.Strings(names)
	return names
}

func (f fault) String() string {
	for name, each := range faults {
		if each == f {
			return name
		}
	}
	return "none"
}

func parseFault(name string) (fault, error) {
	if name == "" {
		return noFault, nil
	}
	if f, ok := faults[name]; ok {
		return f, nil
	}
	return noFault, fmt.Errorf("unknown -fault %q", name)
}

// floodCount is how many datagrams, frames or streams a flood sends: far more than a client should queue.
const floodCount = 20000
