package main

import (
	"encoding/binary"
	"errors"
	"fmt"
	"io"
	"net"
	"strconv"
)

// addressTypes names the type bytes of one protocol's address: a type, the address, a 16-bit port.
type addressTypes struct{ ipv4, domain, ipv6 byte }

var (
	socksAddress = addressTypes{ipv4: 1, domain: 3, ipv6: 4}
	tuicAddress  = addressTypes{ipv4: 1, domain: 0, ipv6: 2}
	// The address of a datagram on a UDP-over-TCP stream of the first version, which its second keeps.
	uotAddress = addressTypes{ipv4: 0, domain: 2, ipv6: 1}
)

var errNoAddress = errors.New("no address")

// read returns "host:port"; a type it does not know is an error, errNoAddress if it is `none`.
func (t addressTypes) read(r io.Reader, none int) (string, error) {
	var kind [1]byte
	if _, err := io.ReadFull(r, kind[:]); err != nil {
		return "", err
	}
	var host []byte
	switch {
	case int(kind[0]) == none:
		return "", errNoAddress
	case kind[0] == t.ipv4:
		host = make([]byte, 4)
	case kind[0] == t.ipv6:
		host = make([]byte, 16)
	case kind[0] == t.domain:
		var length [1]byte
		if _, err := io.ReadFull(r, length[:]); err != nil {
			return "", err
		}
		host = make([]byte, length[0])
	default:
		return "", fmt.Errorf("an address of type %d", kind[0])
	}
	var port [2]byte
	if _, err := io.ReadFull(r, host); err != nil {
		return "", err
	}
	if _, err := io.ReadFull(r, port[:]); err != nil {
		return "", err
	}
	name := string(host)
	if kind[0] != t.domain {
		name = net.IP(host).String()
	}
	return net.JoinHostPort(name, strconv.Itoa(int(binary.BigEndian.Uint16(port[:])))), nil
}

func (t addressTypes) append(out []byte, address *net.UDPAddr) []byte {
	if ip := address.IP.To4(); ip != nil {
		out = append(append(out, t.ipv4), ip...)
	} else {
		out = append(append(out, t.ipv6), address.IP.To16()...)
	}
	return binary.BigEndian.AppendUint16(out, uint16(address.Port))
}
