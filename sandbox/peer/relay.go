package main

import (
	"io"
	"log"
	"net"
	"sync"
	"time"
)

const (
	// maxUDPSessions bounds what one client connection can make the server hold.
	maxUDPSessions = 256
	udpIdle        = 2 * time.Minute
)

// halfCloser is a stream whose sending side can end on its own, as TCP and QUIC streams can.
type halfCloser interface {
	io.ReadWriter
	closeWrite() error
}

type tcpHalf struct{ *net.TCPConn }

func (c tcpHalf) closeWrite() error { return c.CloseWrite() }

// relay copies both ways until both ends have finished, passing an end of stream on as a half close.
func relay(client halfCloser, remote *net.TCPConn) {
	var done sync.WaitGroup
	done.Add(1)
	go func() {
		defer done.Done()
		io.Copy(remote, client)
		remote.CloseWrite()
	}()
	io.Copy(client, remote)
	client.closeWrite()
	done.Wait()
}

// udpSessions holds one UDP socket for each session a client names, each answering through send.
type udpSessions struct {
	mu       sync.Mutex
	sessions map[uint32]*udpSession
	closed   bool
}

type udpSession struct {
	socket *net.UDPConn

	mu          sync.Mutex
	pending     reassembly
	destination string
}

func newUDPSessions() *udpSessions { return &udpSessions{sessions: map[uint32]*udpSession{}} }

// get returns the session's socket, opening it (and its reader, which hands each datagram to answer) first.
func (u *udpSessions) get(id uint32, answer func(from *net.UDPAddr, payload []byte)) *udpSession {
	u.mu.Lock()
	defer u.mu.Unlock()
	if u.closed {
		return nil
	}
	if s := u.sessions[id]; s != nil {
		return s
	}
	if len(u.sessions) >= maxUDPSessions {
		log.Printf("udp: more than %d sessions on one connection", maxUDPSessions)
		return nil
	}
	socket, err := net.ListenUDP("udp", nil)
	if err != nil {
		log.Printf("udp: %v", err)
		return nil
	}
	s := &udpSession{socket: socket}
	u.sessions[id] = s
	go func() {
		eachDatagram(socket, udpIdle, func(from *net.UDPAddr, payload []byte) bool {
			answer(from, payload)
			return true
		})
		u.drop(id, s)
	}()
	return s
}

// eachDatagram hands each datagram that arrives to handle, until reading fails, handle says false or, with
// idle, the socket stays silent that long. The payload is handle's only until it returns.
func eachDatagram(socket *net.UDPConn, idle time.Duration, handle func(from *net.UDPAddr, payload []byte) bool) {
	buffer := make([]byte, 65536)
	for {
		if idle > 0 {
			socket.SetReadDeadline(time.Now().Add(idle))
		}
		n, from, err := socket.ReadFromUDP(buffer)
		if err != nil || !handle(from, buffer[:n]) {
			return
		}
	}
}

func (u *udpSessions) drop(id uint32, s *udpSession) {
	u.mu.Lock()
	defer u.mu.Unlock()
	if u.sessions[id] == s {
		delete(u.sessions, id)
	}
	s.socket.Close()
}

// dissociate closes a session the client has ended.
func (u *udpSessions) dissociate(id uint32) {
	u.mu.Lock()
	s := u.sessions[id]
	u.mu.Unlock()
	if s != nil {
		u.drop(id, s)
	}
}

func (u *udpSessions) closeAll() {
	u.mu.Lock()
	defer u.mu.Unlock()
	u.closed = true
	for id, s := range u.sessions {
		s.socket.Close()
		delete(u.sessions, id)
	}
}

// receive takes one fragment and sends the datagram on once it is whole, to destination or, for a fragment
// that names none, to where its first fragment said.
func (s *udpSession) receive(packet uint16, index, count int, fragment []byte, destination string) {
	s.mu.Lock()
	if destination != "" {
		s.destination = destination
	}
	whole, to := s.pending.add(packet, index, count, fragment), s.destination
	s.mu.Unlock()
	if whole == nil || to == "" {
		return
	}
	address, err := net.ResolveUDPAddr("udp", to)
	if err != nil {
		log.Printf("udp: %v", err)
		return
	}
	s.socket.WriteToUDP(whole, address)
}

// reassembly collects one datagram's fragments; a fragment of a newer datagram drops an unfinished one,
// so a client that never completes a datagram costs one datagram's worth of memory.
type reassembly struct {
	id        uint16
	fragments [][]byte
	received  int
}

// add returns the whole datagram once its last fragment arrives.
func (r *reassembly) add(id uint16, index, count int, fragment []byte) []byte {
	if count <= 1 {
		return fragment
	}
	if index >= count {
		return nil
	}
	if r.fragments == nil || r.id != id || len(r.fragments) != count {
		*r = reassembly{id: id, fragments: make([][]byte, count)}
	}
	if r.fragments[index] != nil {
		return nil
	}
	r.fragments[index] = append([]byte(nil), fragment...)
	r.received++
	if r.received < count {
		return nil
	}
	var whole []byte
	for _, f := range r.fragments {
		whole = append(whole, f...)
	}
	*r = reassembly{}
	return whole
}

// fragments splits a payload into pieces of at most size bytes; an empty payload is one empty piece.
func fragments(payload []byte, size int) [][]byte {
	pieces := [][]byte{}
	for len(payload) > size {
		pieces = append(pieces, payload[:size])
		payload = payload[size:]
	}
	return append(pieces, payload)
}

func dialTCP(destination string, timeout time.Duration) (*net.TCPConn, error) {
	c, err := net.DialTimeout("tcp", destination, timeout)
	if err != nil {
		return nil, err
	}
	return c.(*net.TCPConn), nil
}

// appendVarint appends a QUIC variable-length integer (RFC 9000) of at most 62 bits.
func appendVarint(out []byte, v uint64) []byte {
	switch {
	case v < 1<<6:
		return append(out, byte(v))
	case v < 1<<14:
		return append(out, 0x40|byte(v>>8), byte(v))
	case v < 1<<30:
		return append(out, 0x80|byte(v>>24), byte(v>>16), byte(v>>8), byte(v))
	}
	return append(out, 0xc0|byte(v>>56), byte(v>>48), byte(v>>40), byte(v>>32), byte(v>>24), byte(v>>16),
		byte(v>>8), byte(v))
}
