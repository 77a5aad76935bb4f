package main

import (
	"bufio"
	"bytes"
	"crypto/rand"
	"encoding/binary"
	"errors"
	"fmt"
	"io"
	"log"
	"math/big"
	"net"
	"net/http"
	"sync"
	"sync/atomic"
	"time"

	"github.com/lucas-clemente/quic-go"
	"github.com/lucas-clemente/quic-go/http3"
	"github.com/lucas-clemente/quic-go/quicvarint"
)

const (
	hyTCPRequest    = 0x401
	hyAuthOK        = 233
	hyMaxAddress    = 2048
	hyMaxPadding    = 4096
	hyMaxMessage    = 2048
	hyDatagramLimit = 1150 // what one datagram carries from here: below any QUIC packet's room
	authWait        = 10 * time.Second
)

// hysteria2 is one server; each QUIC connection it accepts has a hyConn once it is seen.
type hysteria2 struct {
	s     *settings
	mu    sync.Mutex
	conns map[quic.Connection]*hyConn
}

type hyConn struct {
	conn     quic.Connection
	authed   chan struct{}
	once     sync.Once
	udp      *udpSessions
	packetID uint32
}

func serveHysteria2(s *settings) ([]string, error) {
	ports, err := listenPorts(s.listen, s.obfsPassword)
	if err != nil {
		return nil, err
	}
	if s.fault == faultMute {
		go drain(ports)
		return ports.addresses(), nil
	}
	tlsConfig := s.tls.Clone()
	tlsConfig.NextProtos = []string{"h3"}
	listener, err := quic.ListenEarly(ports, tlsConfig, quicConfig(s.limits))
	if err != nil {
		return nil, err
	}
	h := &hysteria2{s: s, conns: map[quic.Connection]*hyConn{}}
	server := &http3.Server{Handler: http.HandlerFunc(h.serveHTTP), StreamHijacker: h.hijack}
	go server.ServeListener(listener)
	return ports.addresses(), nil
}

func quicConfig(l limits) *quic.Config {
	// Windows wide enough that a benchmark through loopback measures the client, not this server.
	return &quic.Config{EnableDatagrams: true, MaxIncomingStreams: l.streams, MaxIncomingUniStreams: 1 << 10,
		MaxIdleTimeout: l.idleTimeout, HandshakeIdleTimeout: 10 * time.Second,
		MaxStreamReceiveWindow: 16 << 20, MaxConnectionReceiveWindow: 64 << 20}
}

// drain reads and drops every packet: a server that never answers, not even the handshake.
func drain(conn net.PacketConn) {
	buffer := make([]byte, 2048)
	for {
		if _, _, err := conn.ReadFrom(buffer); err != nil {
			return
		}
	}
}

func (h *hysteria2) state(conn quic.Connection) *hyConn {
	h.mu.Lock()
	defer h.mu.Unlock()
	if c := h.conns[conn]; c != nil {
		return c
	}
	c := &hyConn{conn: conn, authed: make(chan struct{}), udp: newUDPSessions()}
	h.conns[conn] = c
	go func() {
		<-conn.Context().Done()
		c.udp.closeAll()
		h.mu.Lock()
		delete(h.conns, conn)
		h.mu.Unlock()
	}()
	return c
}

// serveHTTP answers the authentication request; to anything else, and to a wrong password, it is a
// web server with nothing to show.
func (h *hysteria2) serveHTTP(w http.ResponseWriter, r *http.Request) {
	creator, ok := w.(http3.Hijacker)
	if !ok || r.Method != http.MethodPost || r.URL.Path != "/auth" || r.Host != "hysteria" {
		http.NotFound(w, r)
		return
	}
	conn := creator.StreamCreator().(quic.Connection)
	if h.s.fault == faultStall {
		<-conn.Context().Done()
		return
	}
	if h.s.fault == faultReject || r.Header.Get("Hysteria-Auth") != h.s.password {
		http.NotFound(w, r)
		return
	}
	c := h.state(conn)
	w.Header().Set("Hysteria-UDP", "true")
	w.Header().Set("Hysteria-CC-RX", "auto")
	w.Header().Set("Hysteria-Padding", randomPadding(16, 256))
	w.WriteHeader(hyAuthOK)
	c.once.Do(func() {
		close(c.authed)
		if h.s.fault != faultReset {
			go c.serveDatagrams(h.s.fault)
		}
		if h.s.fault == faultFlood {
			go c.flood()
		}
	})
}

func (h *hysteria2) hijack(frame http3.FrameType, conn quic.Connection, stream quic.Stream, err error) (bool, error) {
	if err != nil || frame != hyTCPRequest {
		return false, nil
	}
	h.serveStream(h.state(conn), stream)
	return true, nil
}

func (h *hysteria2) serveStream(c *hyConn, stream quic.Stream) {
	select {
	case <-c.authed:
	case <-time.After(authWait):
		stream.CancelRead(0)
		stream.CancelWrite(0)
		return
	}
	reader := bufio.NewReader(stream)
	destination, err := readHyRequest(reader)
	if err != nil || h.s.fault == faultReset {
		stream.CancelRead(0)
		stream.CancelWrite(0)
		return
	}
	if h.s.fault == faultForge {
		// A message said to be a gigabyte long, cut short.
		forged := []byte{0}
		forged = appendVarint(forged, 1<<30)
		stream.Write(append(forged, "not all"...))
		stream.Close()
		return
	}
	remote, err := dialTCP(destination, h.s.limits.dial())
	if err != nil {
		stream.Write(hyResponse(1, err.Error()))
		stream.Close()
		stream.CancelRead(0)
		return
	}
	defer remote.Close()
	stream.Write(hyResponse(0, ""))
	relay(quicHalf{stream, reader}, remote)
}

func readHyRequest(r *bufio.Reader) (string, error) {
	destination, err := readHyString(r, hyMaxAddress)
	if err != nil {
		return "", err
	}
	_, err = readHyString(r, hyMaxPadding)
	return destination, err
}

// readHyString reads a varint length and as many bytes, refusing a length above limit.
func readHyString(r *bufio.Reader, limit uint64) (string, error) {
	n, err := quicvarint.Read(r)
	if err != nil {
		return "", err
	}
	if n > limit {
		return "", fmt.Errorf("a field of %d bytes", n)
	}
	text := make([]byte, n)
	_, err = io.ReadFull(r, text)
	return string(text), err
}

func hyResponse(status byte, message string) []byte {
	out := []byte{status}
	out = appendVarint(out, uint64(len(message)))
	out = append(out, message...)
	padding := randomPadding(0, 64)
	out = appendVarint(out, uint64(len(padding)))
	return append(out, padding...)
}

func randomPadding(min, max int64) string {
	n, _ := rand.Int(rand.Reader, big.NewInt(max-min+1))
	return string(bytes.Repeat([]byte{'0'}, int(min+n.Int64())))
}

type quicHalf struct {
	quic.Stream
	reader *bufio.Reader
}

func (q quicHalf) Read(b []byte) (int, error) { return q.reader.Read(b) }
func (q quicHalf) closeWrite() error          { return q.Stream.Close() }

// A UDP message: session, packet and fragment numbers, the address, then the payload or a piece of it.
type hyMessage struct {
	session         uint32
	packet          uint16
	fragment, count uint8
	address         string
	payload         []byte
}

func parseHyMessage(data []byte) (m hyMessage, err error) {
	if len(data) < 8 {
		return m, errors.New("a short datagram")
	}
	m.session = binary.BigEndian.Uint32(data)
	m.packet = binary.BigEndian.Uint16(data[4:])
	m.fragment, m.count = data[6], data[7]
	r := bytes.NewReader(data[8:])
	n, err := quicvarint.Read(r)
	if err != nil || n > hyMaxAddress || n > uint64(r.Len()) {
		return m, errors.New("a datagram's address does not fit")
	}
	rest := data[len(data)-r.Len():]
	m.address, m.payload = string(rest[:n]), rest[n:]
	return m, nil
}

func (m hyMessage) encode() []byte {
	out := make([]byte, 8, 16+len(m.address)+len(m.payload))
	binary.BigEndian.PutUint32(out, m.session)
	binary.BigEndian.PutUint16(out[4:], m.packet)
	out[6], out[7] = m.fragment, m.count
	out = appendVarint(out, uint64(len(m.address)))
	return append(append(out, m.address...), m.payload...)
}

func (c *hyConn) serveDatagrams(f fault) {
	for {
		data, err := c.conn.ReceiveMessage()
		if err != nil {
			return
		}
		m, err := parseHyMessage(data)
		if err != nil {
			log.Printf("hysteria2: %v", err)
			continue
		}
		session := c.udp.get(m.session, func(from *net.UDPAddr, payload []byte) { c.answer(m.session, from, payload, f) })
		if session == nil {
			continue
		}
		session.receive(m.packet, int(m.fragment), int(m.count), m.payload, m.address)
	}
}

// answer sends a datagram back to the client, in as many fragments as it needs.
func (c *hyConn) answer(session uint32, from *net.UDPAddr, payload []byte, f fault) {
	id := uint16(atomic.AddUint32(&c.packetID, 1))
	address := from.String()
	room := hyDatagramLimit - 8 - int(quicvarint.Len(uint64(len(address)))) - len(address)
	pieces := fragments(payload, room)
	for i, piece := range pieces {
		m := hyMessage{session: session, packet: id, fragment: uint8(i), count: uint8(len(pieces)),
			address: address, payload: piece}
		if f == faultForge {
			m.fragment = m.count // a fragment beyond the last
		}
		if err := c.conn.SendMessage(m.encode()); err != nil {
			log.Printf("hysteria2: %v", err)
		}
	}
}

// flood sends datagrams that each begin a datagram never finished, and opens streams until the client's
// limit stops it.
func (c *hyConn) flood() {
	for i := 0; i < floodCount; i++ {
		m := hyMessage{session: uint32(i), packet: uint16(i), count: 2, address: "127.0.0.1:53",
			payload: make([]byte, 1000)}
		if c.conn.SendMessage(m.encode()) != nil {
			return
		}
	}
	for i := 0; i < floodCount; i++ {
		stream, err := c.conn.OpenStream()
		if err != nil {
			return
		}
		stream.Write(appendVarint(nil, hyTCPRequest))
	}
}
