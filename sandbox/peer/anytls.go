package main

import (
	"bufio"
	"crypto/md5"
	"crypto/sha256"
	"crypto/subtle"
	"crypto/tls"
	"encoding/binary"
	"encoding/hex"
	"errors"
	"fmt"
	"io"
	"log"
	"net"
	"strconv"
	"strings"
	"sync"
	"sync/atomic"
	"time"
)

const (
	atWaste               = 0
	atSYN                 = 1
	atPSH                 = 2
	atFIN                 = 3
	atSettings            = 4
	atAlert               = 5
	atUpdatePaddingScheme = 6
	atSYNACK              = 7
	atHeartRequest        = 8
	atHeartResponse       = 9
	atServerSettings      = 10

	atHeader = 7
	// The most data one frame from here carries: with its header, one full TLS record.
	atChunk = 16<<10 - atHeader
	// What a stream relays to the client in one write: a few frames, each its own record.
	atBurst      = 4 * atChunk
	uotV2Address = "sp.v2.udp-over-tcp.arpa"
)

// The scheme a client starts with; a server with another one sends it to each client that reports this one.
const defaultPaddingScheme = "stop=8\n0=30-30\n1=100-400\n2=400-500,c,500-1000,c,500-1000,c,500-1000,c,500-1000\n" +
	"3=9-9,500-1000\n4=500-1000\n5=500-1000\n6=500-1000\n7=500-1000"

func serveAnyTLS(s *settings) ([]string, error) {
	listener, err := net.Listen("tcp", s.listen[0])
	if err != nil {
		return nil, err
	}
	if s.paddingScheme == "" {
		s.paddingScheme = defaultPaddingScheme
	}
	go func() {
		for {
			conn, err := listener.Accept()
			if err != nil {
				return
			}
			if s.fault == faultMute {
				continue // left open, never answered
			}
			go serveAnyTLSConn(s, conn)
		}
	}()
	return []string{listener.Addr().String()}, nil
}

// atSession is one authenticated TLS connection; its streams write frames through it.
type atSession struct {
	s       *settings
	tcp     net.Conn
	conn    *tls.Conn
	batch   *batchConn
	writeMu sync.Mutex
	version int
	streams map[uint32]*atInbox
	// A client must report its settings before it opens a stream.
	settled bool
}

func serveAnyTLSConn(s *settings, tcp net.Conn) {
	defer tcp.Close()
	batch := &batchConn{Conn: tcp}
	conn := tls.Server(batch, s.tls)
	conn.SetDeadline(time.Now().Add(authWait))
	if err := conn.Handshake(); err != nil {
		return
	}
	if s.fault == faultStall {
		io.Copy(io.Discard, conn)
		return
	}
	var from io.Reader = conn
	if s.logRecords {
		from = &recordLog{conn: conn}
	}
	reader := bufio.NewReader(from)
	var auth [34]byte
	if _, err := io.ReadFull(reader, auth[:]); err != nil {
		return
	}
	want := sha256.Sum256([]byte(s.password))
	padding := int(binary.BigEndian.Uint16(auth[32:]))
	if _, err := reader.Discard(padding); err != nil || s.fault == faultReject ||
		subtle.ConstantTimeCompare(auth[:32], want[:]) != 1 {
		return
	}
	conn.SetDeadline(time.Time{})
	session := &atSession{s: s, tcp: tcp, conn: conn, batch: batch, version: 1, streams: map[uint32]*atInbox{}}
	err := session.serve(reader)
	if err != nil && !errors.Is(err, io.EOF) {
		log.Printf("anytls: %v", err)
	}
	for _, stream := range session.streams {
		stream.end()
	}
}

// atInbox holds what the client sent on one stream until the stream reads it, so that a stream still
// connecting does not hold up the others of its session. Only the session's reader pushes and ends it.
type atInbox struct {
	frames  chan []byte
	stopped chan struct{}
	once    sync.Once
	rest    []byte
	// The client's FIN has closed the stream, which sends nothing more.
	closed atomic.Bool
}

func newInbox() *atInbox {
	return &atInbox{frames: make(chan []byte, 256), stopped: make(chan struct{})}
}

func (b *atInbox) push(data []byte) {
	select {
	case b.frames <- data:
	case <-b.stopped:
	}
}

func (b *atInbox) end() { close(b.frames) }

// stop is the stream's: it reads no more.
func (b *atInbox) stop() { b.once.Do(func() { close(b.stopped) }) }

func (b *atInbox) Read(p []byte) (int, error) {
	for len(b.rest) == 0 {
		data, open := <-b.frames
		if !open {
			return 0, io.EOF
		}
		b.rest = data
	}
	n := copy(p, b.rest)
	b.rest = b.rest[n:]
	return n, nil
}

// batchConn gathers what TLS writes while it holds, so that the records of one write of frames leave in one
// system call rather than one each. TLS may also write from its reader, which the lock keeps in order.
type batchConn struct {
	net.Conn
	mu      sync.Mutex
	holding bool
	held    []byte
}

func (b *batchConn) Write(p []byte) (int, error) {
	b.mu.Lock()
	defer b.mu.Unlock()
	if !b.holding {
		return b.Conn.Write(p)
	}
	b.held = append(b.held, p...)
	return len(p), nil
}

func (b *batchConn) hold() {
	b.mu.Lock()
	b.holding = true
	b.mu.Unlock()
}

func (b *batchConn) release() error {
	b.mu.Lock()
	defer b.mu.Unlock()
	b.holding = false
	_, err := b.Conn.Write(b.held)
	b.held = b.held[:0]
	return err
}

func appendFrame(out []byte, command byte, stream uint32, data []byte) []byte {
	out = append(out, command)
	out = binary.BigEndian.AppendUint32(out, stream)
	out = binary.BigEndian.AppendUint16(out, uint16(len(data)))
	return append(out, data...)
}

func (a *atSession) write(command byte, stream uint32, data []byte) error {
	return a.writeFrames(appendFrame(make([]byte, 0, atHeader+len(data)), command, stream, data))
}

var errStreamClosed = errors.New("the client has closed the stream")

// writeFrames sends whole frames in one write, which no other stream's frames can cut.
func (a *atSession) writeFrames(frames []byte) error { return a.writeStream(nil, frames) }

// writeStream sends frames of a stream unless the client has closed it.
func (a *atSession) writeStream(in *atInbox, frames []byte) error {
	a.writeMu.Lock()
	defer a.writeMu.Unlock()
	if in != nil && in.closed.Load() {
		return errStreamClosed
	}
	a.batch.hold()
	_, err := a.conn.Write(frames)
	if released := a.batch.release(); err == nil {
		err = released
	}
	return err
}

func (a *atSession) serve(r *bufio.Reader) error {
	var header [7]byte
	for {
		if _, err := io.ReadFull(r, header[:]); err != nil {
			return err
		}
		command, id := header[0], binary.BigEndian.Uint32(header[1:])
		data := make([]byte, binary.BigEndian.Uint16(header[5:]))
		if _, err := io.ReadFull(r, data); err != nil {
			return err
		}
		switch command {
		case atSettings:
			if err := a.settle(string(data)); err != nil {
				return err
			}
		case atSYN:
			if !a.settled {
				a.write(atAlert, 0, []byte("a stream was opened before the client's settings"))
				return errors.New("a stream before the settings")
			}
			if a.s.fault == faultReset {
				// The kernel answers the client's next segment with a reset.
				a.tcp.(*net.TCPConn).SetLinger(0)
				return errors.New("reset on purpose")
			}
			if _, open := a.streams[id]; !open {
				a.streams[id] = newInbox()
				go a.serveStream(id, a.streams[id])
			}
		case atPSH:
			if stream := a.streams[id]; stream != nil {
				stream.push(data)
			}
		case atFIN:
			if stream := a.streams[id]; stream != nil {
				stream.closed.Store(true)
				stream.end()
				delete(a.streams, id)
			}
		case atHeartRequest:
			a.write(atHeartResponse, id, nil)
		case atWaste, atHeartResponse:
		default:
			log.Printf("anytls: a frame of command %d", command)
		}
	}
}

// settle reads the client's settings, answers with the server's and a padding scheme that differs.
func (a *atSession) settle(text string) error {
	fields := map[string]string{}
	for _, line := range strings.Split(text, "\n") {
		if key, value, ok := strings.Cut(line, "="); ok {
			fields[key] = value
		}
	}
	a.settled = true
	if v, err := strconv.Atoi(fields["v"]); err == nil {
		a.version = v
	}
	sum := md5.Sum([]byte(a.s.paddingScheme))
	if fields["padding-md5"] != hex.EncodeToString(sum[:]) {
		if err := a.write(atUpdatePaddingScheme, 0, []byte(a.s.paddingScheme)); err != nil {
			return err
		}
	}
	if a.version >= 2 {
		if err := a.write(atServerSettings, 0, []byte("v=2")); err != nil {
			return err
		}
	}
	if a.s.fault == faultFlood {
		go a.flood()
	}
	return nil
}

// serveStream reads the destination from the stream's first bytes, tells the client whether it could
// connect (from version 2), then relays.
func (a *atSession) serveStream(id uint32, in *atInbox) {
	defer in.stop()
	reader := bufio.NewReader(in)
	destination, err := socksAddress.read(reader, -1)
	if err != nil {
		a.write(atFIN, id, nil)
		return
	}
	if a.s.fault == faultForge {
		a.sendForged(id)
		return
	}
	if host, _, _ := net.SplitHostPort(destination); host == uotV2Address {
		a.acknowledge(id, nil)
		a.relayUDP(id, in, reader)
		return
	}
	remote, err := dialTCP(destination, a.s.limits.dial())
	a.acknowledge(id, err)
	if err != nil {
		a.write(atFIN, id, nil)
		return
	}
	defer remote.Close()
	stream := &atStream{a, id, in, reader}
	// The client's FIN closes the whole stream, as the protocol has it, so the remote is closed rather than
	// half closed, and what it still sends goes nowhere.
	go func() {
		io.Copy(remote, stream)
		remote.Close()
	}()
	// The remote's end is the stream's, which the client hears of unless it closed the stream first.
	io.Copy(stream, remote)
	stream.closeWrite()
}

func (a *atSession) acknowledge(id uint32, err error) {
	if a.version < 2 {
		return
	}
	var message []byte
	if err != nil {
		message = []byte(err.Error())
	}
	a.write(atSYNACK, id, message)
}

// atStream is one stream as the relay sees it: frames out, the pipe in.
type atStream struct {
	a      *atSession
	id     uint32
	in     *atInbox
	reader io.Reader
}

func (s *atStream) Read(b []byte) (int, error) { return s.reader.Read(b) }

func (s *atStream) Write(b []byte) (int, error) {
	if _, err := s.push(nil, b); err != nil {
		return 0, err
	}
	return len(b), nil
}

// push sends data in frames of the stream, built in the room of frames, which it returns for the next.
func (s *atStream) push(frames, data []byte) ([]byte, error) {
	frames = frames[:0]
	for _, chunk := range fragments(data, atChunk) {
		frames = appendFrame(frames, atPSH, s.id, chunk)
	}
	return frames, s.a.writeStream(s.in, frames)
}

// ReadFrom is how the relay sends what the remote answers: into buffers of its own, used again for each read.
func (s *atStream) ReadFrom(r io.Reader) (int64, error) {
	data := make([]byte, atBurst)
	frames := make([]byte, 0, atBurst+atBurst/atChunk*atHeader)
	var total int64
	for {
		n, err := r.Read(data)
		if n > 0 {
			var sent error
			if frames, sent = s.push(frames, data[:n]); sent != nil {
				return total, sent
			}
			total += int64(n)
		}
		if errors.Is(err, io.EOF) {
			return total, nil
		}
		if err != nil {
			return total, err
		}
	}
}

func (s *atStream) closeWrite() error {
	return s.a.writeStream(s.in, appendFrame(nil, atFIN, s.id, nil))
}

// relayUDP serves a UDP-over-TCP stream of the second version: a request (connect or not, and the
// destination), then datagrams each behind its length, and, when not connected, its address.
func (a *atSession) relayUDP(id uint32, in *atInbox, r *bufio.Reader) {
	stream := &atStream{a, id, in, r}
	defer stream.closeWrite()
	connected, err := r.ReadByte()
	if err != nil {
		return
	}
	destination, err := socksAddress.read(r, -1)
	if err != nil {
		return
	}
	socket, err := net.ListenUDP("udp", nil)
	if err != nil {
		return
	}
	defer socket.Close()
	go eachDatagram(socket, 0, func(from *net.UDPAddr, payload []byte) bool {
		var out []byte
		if connected == 0 {
			out = uotAddress.append(out, from)
		}
		out = binary.BigEndian.AppendUint16(out, uint16(len(payload)))
		_, err := stream.Write(append(out, payload...))
		return err == nil
	})
	for {
		to := destination
		if connected == 0 {
			if to, err = uotAddress.read(r, -1); err != nil {
				return
			}
		}
		var length [2]byte
		if _, err := io.ReadFull(r, length[:]); err != nil {
			return
		}
		payload := make([]byte, binary.BigEndian.Uint16(length[:]))
		if _, err := io.ReadFull(r, payload); err != nil {
			return
		}
		if address, err := net.ResolveUDPAddr("udp", to); err == nil {
			socket.WriteToUDP(payload, address)
		}
	}
}

// sendForged acknowledges a stream never opened, sends a frame of no known command, then one that claims
// more data than the session carries before it ends.
func (a *atSession) sendForged(id uint32) {
	a.write(atSYNACK, id+1000, nil)
	a.write(0xee, id, []byte("forged"))
	a.writeMu.Lock()
	defer a.writeMu.Unlock()
	a.conn.Write([]byte{atPSH, byte(id >> 24), byte(id >> 16), byte(id >> 8), byte(id), 0xff, 0xff, 'c', 'u', 't'})
	a.conn.CloseWrite()
}

// flood sends frames that a client must read and drop: padding, heartbeats and data for streams it never
// opened.
func (a *atSession) flood() {
	waste := make([]byte, 1000)
	for i := 0; i < floodCount; i++ {
		frames := []error{a.write(atWaste, 0, waste), a.write(atHeartRequest, 0, nil),
			a.write(atPSH, uint32(1<<31+i), waste)}
		for _, err := range frames {
			if err != nil {
				return
			}
		}
	}
}

// recordLog passes on what the client sends and logs each TLS record: its size and the frames whose headers
// end in it, as command/stream/length, so that a test can see how the client cut and padded its writes.
type recordLog struct {
	conn    *tls.Conn
	record  []byte
	rest    []byte
	count   int
	started bool   // past the authentication
	header  []byte // of the authentication or of a frame, until it is whole
	skip    int    // of padding or of a frame's data, still to come
}

func (r *recordLog) Read(p []byte) (int, error) {
	if len(r.rest) == 0 {
		if r.record == nil {
			r.record = make([]byte, 16<<10)
		}
		// A TLS connection reads one record for each read that has room for it.
		n, err := r.conn.Read(r.record)
		if n == 0 {
			return 0, err
		}
		r.rest = r.record[:n]
		log.Printf("anytls: record %d, %d bytes:%s", r.count, n, r.frames(r.rest))
		r.count++
	}
	n := copy(p, r.rest)
	r.rest = r.rest[n:]
	return n, nil
}

func (r *recordLog) frames(data []byte) string {
	var frames strings.Builder
	for len(data) > 0 {
		if r.skip > 0 {
			n := r.skip
			if n > len(data) {
				n = len(data)
			}
			r.skip -= n
			data = data[n:]
			continue
		}
		need := atHeader
		if !r.started {
			need = 34
		}
		n := need - len(r.header)
		if n > len(data) {
			n = len(data)
		}
		r.header = append(r.header, data[:n]...)
		data = data[n:]
		if len(r.header) < need {
			break
		}
		if !r.started {
			r.started = true
			r.skip = int(binary.BigEndian.Uint16(r.header[32:]))
		} else {
			r.skip = int(binary.BigEndian.Uint16(r.header[5:]))
			fmt.Fprintf(&frames, " %d/%d/%d", r.header[0], binary.BigEndian.Uint32(r.header[1:]), r.skip)
		}
		r.header = r.header[:0]
	}
	return frames.String()
}
