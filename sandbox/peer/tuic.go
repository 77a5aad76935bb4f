package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/subtle"
	"crypto/tls"
	"encoding/binary"
	"errors"
	"io"
	"log"
	"net"
	"sync"
	"sync/atomic"
	"time"

	"github.com/lucas-clemente/quic-go"
)

const (
	tuicVersion    = 5
	tuicAuth       = 0
	tuicConnect    = 1
	tuicPacket     = 2
	tuicDissociate = 3
	tuicHeartbeat  = 4
	tuicNone       = 0xff
	// One fragment's payload in a datagram, leaving room for the header and an IPv6 address.
	tuicFragment = hyDatagramLimit - 30
	// How long after its first answer the dissociate fault ends an association.
	dissociateDelay = 100 * time.Millisecond
)

type tuic struct{ s *settings }

// tuicConn is one QUIC connection; commands that come before its authentication wait for it.
type tuicConn struct {
	s        *settings
	conn     quic.EarlyConnection
	authed   chan struct{}
	once     sync.Once
	udp      *udpSessions
	packetID uint32
}

func serveTuic(s *settings) ([]string, error) {
	socket, err := net.ListenPacket("udp", s.listen[0])
	if err != nil {
		return nil, err
	}
	addresses := []string{socket.LocalAddr().String()}
	if s.fault == faultMute {
		go drain(socket)
		return addresses, nil
	}
	tlsConfig := s.tls.Clone()
	// The ALPN is the client's to choose; the protocol does not depend on it.
	tlsConfig.GetConfigForClient = func(hello *tls.ClientHelloInfo) (*tls.Config, error) {
		chosen := s.tls.Clone()
		chosen.NextProtos = hello.SupportedProtos
		return chosen, nil
	}
	// Early data is taken as the protocol allows: commands wait for the authentication all the same.
	listener, err := quic.ListenEarly(socket, tlsConfig, quicConfig(s.limits))
	if err != nil {
		return nil, err
	}
	go func() {
		for {
			conn, err := listener.Accept(context.Background())
			if err != nil {
				return
			}
			c := &tuicConn{s: s, conn: conn, authed: make(chan struct{}), udp: newUDPSessions()}
			go c.serve()
		}
	}()
	return addresses, nil
}

func (c *tuicConn) serve() {
	defer c.udp.closeAll()
	go c.acceptUniStreams()
	go c.acceptDatagrams()
	go func() {
		select {
		case <-c.authed:
			if c.s.fault == faultFlood {
				c.flood()
			}
		case <-time.After(authWait):
			c.conn.CloseWithError(1, "no authentication")
		case <-c.conn.Context().Done():
		}
	}()
	for {
		stream, err := c.conn.AcceptStream(context.Background())
		if err != nil {
			return
		}
		go c.serveStream(stream)
	}
}

// waitAuthenticated is false when the connection ends first.
func (c *tuicConn) waitAuthenticated() bool {
	select {
	case <-c.authed:
		return true
	case <-c.conn.Context().Done():
		return false
	}
}

var errTuicVersion = errors.New("a command of another version")

// readTuicHeader fails with errTuicVersion for a command of another version, and with the stream's own error
// when the stream ends or is reset before its header has come.
func readTuicHeader(r io.Reader) (byte, error) {
	var header [2]byte
	if _, err := io.ReadFull(r, header[:]); err != nil {
		return 0, err
	}
	if header[0] != tuicVersion {
		return 0, errTuicVersion
	}
	return header[1], nil
}

// givenUp is true for a stream that its client ended or reset before its command came: that ends the
// stream, not the connection.
func givenUp(err error) bool { return err != nil && err != errTuicVersion }

func (c *tuicConn) serveStream(stream quic.Stream) {
	reader := bufio.NewReader(stream)
	kind, err := readTuicHeader(reader)
	if givenUp(err) {
		stream.CancelRead(0)
		stream.CancelWrite(0)
		return
	}
	if err != nil || kind != tuicConnect {
		c.conn.CloseWithError(2, "a bidirectional stream without a connect command")
		return
	}
	destination, err := tuicAddress.read(reader, -1)
	if err != nil || !c.waitAuthenticated() {
		stream.CancelRead(0)
		stream.CancelWrite(0)
		return
	}
	switch c.s.fault {
	case faultReset:
		stream.CancelRead(0)
		stream.CancelWrite(0)
		return
	case faultStall:
		<-c.conn.Context().Done()
		return
	case faultForge:
		// The stream gets no answer, so a client can only end it by noticing what was forged.
		c.sendForged()
		<-c.conn.Context().Done()
		return
	}
	remote, err := dialTCP(destination, c.s.limits.dial())
	if err != nil {
		// A refused connect has no answer but the stream's end.
		stream.CancelRead(0)
		stream.Close()
		return
	}
	defer remote.Close()
	relay(quicHalf{stream, reader}, remote)
}

func (c *tuicConn) acceptUniStreams() {
	for {
		stream, err := c.conn.AcceptUniStream(context.Background())
		if err != nil {
			return
		}
		go c.serveUniStream(stream)
	}
}

func (c *tuicConn) serveUniStream(stream quic.ReceiveStream) {
	reader := bufio.NewReader(io.LimitReader(stream, 1<<17))
	kind, err := readTuicHeader(reader)
	if givenUp(err) {
		stream.CancelRead(0)
		return
	}
	if err != nil {
		c.conn.CloseWithError(2, "a malformed command")
		return
	}
	switch kind {
	case tuicAuth:
		c.authenticate(reader)
	case tuicPacket:
		if c.waitAuthenticated() {
			c.receivePacket(reader, false)
		}
	case tuicDissociate:
		var id [2]byte
		if _, err := io.ReadFull(reader, id[:]); err == nil && c.waitAuthenticated() {
			c.udp.dissociate(uint32(binary.BigEndian.Uint16(id[:])))
		}
	default:
		c.conn.CloseWithError(2, "an unknown command on a unidirectional stream")
	}
}

// authenticate checks the token, which the client exports from the TLS session with its UUID's 16 bytes as
// the label and its password as the context; a wrong one closes the connection.
func (c *tuicConn) authenticate(r io.Reader) {
	var command [48]byte
	if _, err := io.ReadFull(r, command[:]); err != nil {
		c.conn.CloseWithError(2, "a short authentication")
		return
	}
	// The exporter needs the whole handshake, which early data arrives before.
	select {
	case <-c.conn.HandshakeComplete().Done():
	case <-c.conn.Context().Done():
		return
	}
	state := c.conn.ConnectionState().TLS
	token, err := state.ExportKeyingMaterial(string(c.s.uuid[:]), []byte(c.s.password), 32)
	if err != nil || c.s.fault == faultReject || !bytes.Equal(command[:16], c.s.uuid[:]) ||
		subtle.ConstantTimeCompare(command[16:], token) != 1 {
		c.conn.CloseWithError(3, "authentication failed")
		return
	}
	c.once.Do(func() { close(c.authed) })
}

func (c *tuicConn) acceptDatagrams() {
	for {
		data, err := c.conn.ReceiveMessage()
		if err != nil {
			return
		}
		reader := bytes.NewReader(data)
		kind, err := readTuicHeader(reader)
		if err != nil {
			log.Printf("tuic: %v", err)
			continue
		}
		switch kind {
		case tuicHeartbeat:
		case tuicPacket:
			if c.waitAuthenticated() {
				c.receivePacket(reader, true)
			}
		default:
			log.Printf("tuic: a datagram of command %d", kind)
		}
	}
}

type tuicPacketHeader struct {
	association, packet uint16
	total, index        uint8
	size                uint16
}

func readTuicPacketHeader(r io.Reader) (h tuicPacketHeader, err error) {
	var b [8]byte
	if _, err = io.ReadFull(r, b[:]); err != nil {
		return h, err
	}
	return tuicPacketHeader{association: binary.BigEndian.Uint16(b[:]), packet: binary.BigEndian.Uint16(b[2:]),
		total: b[4], index: b[5], size: binary.BigEndian.Uint16(b[6:])}, nil
}

// receivePacket reads one Packet command after its version and type, and sends the datagram once whole.
// The answers go back the way it came: in datagrams (native) or on streams (quic).
func (c *tuicConn) receivePacket(r io.Reader, native bool) {
	h, err := readTuicPacketHeader(r)
	if err != nil {
		return
	}
	destination, err := tuicAddress.read(r, tuicNone)
	if err != nil && err != errNoAddress {
		log.Printf("tuic: %v", err)
		return
	}
	payload := make([]byte, h.size)
	if _, err := io.ReadFull(r, payload); err != nil {
		return
	}
	if c.s.fault == faultReset {
		return
	}
	association := h.association
	session := c.udp.get(uint32(association), func(from *net.UDPAddr, answer []byte) {
		c.answer(association, from, answer, native)
	})
	if session == nil {
		return
	}
	session.receive(h.packet, int(h.index), int(h.total), payload, destination)
	if c.s.fault == faultForge {
		c.sendForged()
	}
}

func (c *tuicConn) answer(association uint16, from *net.UDPAddr, payload []byte, native bool) {
	id := uint16(atomic.AddUint32(&c.packetID, 1))
	pieces := [][]byte{payload}
	if native {
		pieces = fragments(payload, tuicFragment)
	}
	for i, piece := range pieces {
		command := []byte{tuicVersion, tuicPacket}
		command = binary.BigEndian.AppendUint16(command, association)
		command = binary.BigEndian.AppendUint16(command, id)
		command = append(command, byte(len(pieces)), byte(i))
		command = binary.BigEndian.AppendUint16(command, uint16(len(piece)))
		if i == 0 {
			command = tuicAddress.append(command, from)
		} else {
			command = append(command, tuicNone)
		}
		c.send(append(command, piece...), native)
	}
	if c.s.fault == faultDissociate {
		// Later than the answer, which may travel in a datagram that the command on its stream would overtake.
		time.AfterFunc(dissociateDelay, func() {
			c.udp.dissociate(uint32(association))
			c.send(binary.BigEndian.AppendUint16([]byte{tuicVersion, tuicDissociate}, association), false)
		})
	}
}

func (c *tuicConn) send(command []byte, native bool) {
	if native {
		if err := c.conn.SendMessage(command); err != nil {
			log.Printf("tuic: %v", err)
		}
		return
	}
	stream, err := c.conn.OpenUniStream()
	if err != nil {
		log.Printf("tuic: %v", err)
		return
	}
	stream.Write(command)
	stream.Close()
}

// sendForged sends, both ways, a command of a version that does not exist, one of an unknown type, and a
// packet whose fragment lies beyond its total and whose address type is unknown.
func (c *tuicConn) sendForged() {
	forged := [][]byte{
		{0x04, tuicPacket, 0, 1, 0, 1, 1, 0, 0, 0, tuicNone},
		{tuicVersion, 0x7f},
		{tuicVersion, tuicPacket, 0, 1, 0, 1, 2, 5, 0, 4, 0x09, 'x', 'x', 0, 0, 'd', 'a', 't', 'a'},
	}
	for _, command := range forged {
		c.send(command, true)
		c.send(command, false)
	}
}

// flood sends datagrams that each begin a packet never finished, then opens streams until the client's
// limit stops it.
func (c *tuicConn) flood() {
	command := []byte{tuicVersion, tuicPacket, 0, 0, 0, 0, 2, 0, 3, 232}
	command = tuicAddress.append(command, &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: 53})
	command = append(command, make([]byte, 1000)...)
	for i := 0; i < floodCount; i++ {
		binary.BigEndian.PutUint16(command[2:], uint16(i))
		binary.BigEndian.PutUint16(command[4:], uint16(i))
		if c.conn.SendMessage(command) != nil {
			return
		}
	}
	for i := 0; i < floodCount; i++ {
		stream, err := c.conn.OpenUniStream()
		if err != nil {
			return
		}
		stream.Write(command)
	}
}
