package main

import (
	"crypto/rand"
	"errors"
	"net"
	"sync"
	"time"

	"golang.org/x/crypto/blake2b"
)

// portSet is one packet socket made of several UDP ports, as a server behind a forwarded port range sees
// them: a reply to a client leaves from the port that client last sent to, so it may hop between them
// within one QUIC connection. With a key, every packet is Salamander-obfuscated both ways.
type portSet struct {
	sockets  []*net.UDPConn
	incoming chan packet
	closed   chan struct{}
	once     sync.Once
	key      []byte

	mu   sync.Mutex
	last map[string]*net.UDPConn
}

type packet struct {
	data []byte
	from *net.UDPAddr
	to   *net.UDPConn
}

const salamanderSalt = 8

func listenPorts(addresses []string, obfsPassword string) (*portSet, error) {
	p := &portSet{incoming: make(chan packet, 1024), closed: make(chan struct{}), last: map[string]*net.UDPConn{}}
	if obfsPassword != "" {
		p.key = []byte(obfsPassword)
	}
	for _, address := range addresses {
		local, err := net.ResolveUDPAddr("udp", address)
		if err == nil {
			var socket *net.UDPConn
			if socket, err = net.ListenUDP("udp", local); err == nil {
				// As QUIC would ask of a socket it held itself; the system may grant less.
				socket.SetReadBuffer(4 << 20)
				socket.SetWriteBuffer(4 << 20)
				p.sockets = append(p.sockets, socket)
				continue
			}
		}
		p.Close()
		return nil, err
	}
	for _, socket := range p.sockets {
		go p.read(socket)
	}
	return p, nil
}

func (p *portSet) read(socket *net.UDPConn) {
	for {
		buffer := make([]byte, 2048)
		n, from, err := socket.ReadFromUDP(buffer)
		if err != nil {
			return
		}
		data := buffer[:n]
		if p.key != nil {
			if data = p.unmask(data); data == nil {
				continue
			}
		}
		select {
		case p.incoming <- packet{data, from, socket}:
		default: // as a full socket buffer would
		}
	}
}

func (p *portSet) ReadFrom(b []byte) (int, net.Addr, error) {
	select {
	case in := <-p.incoming:
		p.mu.Lock()
		p.last[in.from.String()] = in.to
		p.mu.Unlock()
		return copy(b, in.data), in.from, nil
	case <-p.closed:
		return 0, nil, net.ErrClosed
	}
}

func (p *portSet) WriteTo(b []byte, to net.Addr) (int, error) {
	p.mu.Lock()
	socket := p.last[to.String()]
	p.mu.Unlock()
	if socket == nil {
		socket = p.sockets[0]
	}
	if p.key != nil {
		b = p.mask(b)
	}
	return socket.WriteTo(b, to)
}

func (p *portSet) Close() error {
	p.once.Do(func() {
		close(p.closed)
		for _, socket := range p.sockets {
			socket.Close()
		}
	})
	return nil
}

func (p *portSet) addresses() []string {
	var addresses []string
	for _, socket := range p.sockets {
		addresses = append(addresses, socket.LocalAddr().String())
	}
	return addresses
}

func (p *portSet) LocalAddr() net.Addr              { return p.sockets[0].LocalAddr() }
func (p *portSet) SetDeadline(time.Time) error      { return errors.New("not supported") }
func (p *portSet) SetReadDeadline(time.Time) error  { return errors.New("not supported") }
func (p *portSet) SetWriteDeadline(time.Time) error { return errors.New("not supported") }

// Salamander: an 8-byte random salt, then the packet XORed with BLAKE2b-256(key || salt), repeated.
func (p *portSet) mask(plain []byte) []byte {
	out := make([]byte, salamanderSalt+len(plain))
	rand.Read(out[:salamanderSalt])
	xorKeystream(out[salamanderSalt:], plain, p.keystream(out[:salamanderSalt]))
	return out
}

// unmask returns nil for a packet too short to carry a salt.
func (p *portSet) unmask(masked []byte) []byte {
	if len(masked) <= salamanderSalt {
		return nil
	}
	plain := make([]byte, len(masked)-salamanderSalt)
	xorKeystream(plain, masked[salamanderSalt:], p.keystream(masked[:salamanderSalt]))
	return plain
}

func (p *portSet) keystream(salt []byte) [32]byte {
	return blake2b.Sum256(append(append([]byte(nil), p.key...), salt...))
}

func xorKeystream(out, in []byte, key [32]byte) {
	for i := range in {
		out[i] = in[i] ^ key[i%len(key)]
	}
}
