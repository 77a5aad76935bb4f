// Command fenwa-quic-reader is the plain QUIC client that the benchmark sets our Hysteria 2 client beside: it
// signs in to a Hysteria 2 server once, and then listens on -control. For each line that a connection there
// sends, it asks the server over a new stream for a download from the origin, reads for the seconds that the
// line gives and drops the bytes, and answers with how many came. It carries nothing on to an application.
package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/tls"
	"crypto/x509"
	"errors"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"strconv"
	"strings"
	"time"

	"github.com/lucas-clemente/quic-go"
	"github.com/lucas-clemente/quic-go/http3"
	"github.com/lucas-clemente/quic-go/quicvarint"
)

const (
	tcpRequest = 0x401
	authOK     = 233
	download   = 1 // the origin's request for an endless answer
	readSize   = 256 << 10
)

func main() {
	log.SetFlags(0)
	log.SetPrefix("fenwa-quic-reader: ")
	server := flag.String("server", "", "HOST:PORT of the Hysteria 2 server")
	password := flag.String("password", "", "the server's password")
	certificate := flag.String("cert", "", "the PEM file of the certificate to trust")
	name := flag.String("sni", "localhost", "the server's name in its certificate")
	origin := flag.String("origin", "", "HOST:PORT that the server is asked to connect to")
	control := flag.String("control", "", "HOST:PORT to listen on for the benchmark's requests")
	flag.Parse()

	roots := x509.NewCertPool()
	pem, err := os.ReadFile(*certificate)
	if err != nil || !roots.AppendCertsFromPEM(pem) {
		log.Fatalf("the certificate %q: %v", *certificate, err)
	}
	conn, err := signIn(*server, *password, &tls.Config{RootCAs: roots, ServerName: *name})
	if err != nil {
		log.Fatal(err)
	}
	// Listening says that the connection is ready.
	listener, err := net.Listen("tcp", *control)
	if err != nil {
		log.Fatal(err)
	}
	for {
		client, err := listener.Accept()
		if err != nil {
			log.Fatal(err)
		}
		serve(client, conn, *origin)
	}
}

// serve answers one connection's requests, one after another.
func serve(client net.Conn, conn quic.Connection, origin string) {
	defer client.Close()
	lines := bufio.NewScanner(client)
	for lines.Scan() {
		seconds, err := strconv.ParseFloat(strings.TrimSpace(lines.Text()), 64)
		if err != nil {
			log.Printf("%q is not a number of seconds", lines.Text())
			return
		}
		received, err := read(conn, origin, time.Duration(seconds*float64(time.Second)))
		if err != nil {
			log.Fatal(err)
		}
		fmt.Fprintln(client, received)
	}
}

// signIn opens the QUIC connection and authenticates on it with the HTTP/3 request that the protocol asks for.
func signIn(server, password string, config *tls.Config) (quic.EarlyConnection, error) {
	var conn quic.EarlyConnection
	transport := &http3.RoundTripper{
		TLSClientConfig: config,
		QuicConfig:      &quic.Config{MaxStreamReceiveWindow: 8 << 20, MaxConnectionReceiveWindow: 32 << 20},
		Dial: func(ctx context.Context, _ string, config *tls.Config, quicConfig *quic.Config) (quic.EarlyConnection, error) {
			var err error
			conn, err = quic.DialAddrEarlyContext(ctx, server, config, quicConfig)
			return conn, err
		},
	}
	request, err := http.NewRequest(http.MethodPost, "https://hysteria/auth", nil)
	if err != nil {
		return nil, err
	}
	request.Header.Set("Hysteria-Auth", password)
	request.Header.Set("Hysteria-CC-RX", "0")
	response, err := transport.RoundTrip(request)
	if err != nil {
		return nil, fmt.Errorf("signing in: %w", err)
	}
	response.Body.Close()
	if response.StatusCode != authOK {
		return nil, fmt.Errorf("signing in: the server answered %d", response.StatusCode)
	}
	return conn, nil
}

// read downloads from the origin over a new stream for span, and answers how many bytes came.
func read(conn quic.Connection, origin string, span time.Duration) (int64, error) {
	stream, err := conn.OpenStreamSync(context.Background())
	if err != nil {
		return 0, err
	}
	defer stream.CancelRead(0)
	defer stream.CancelWrite(0)
	var request bytes.Buffer
	writer := quicvarint.NewWriter(&request)
	quicvarint.Write(writer, tcpRequest)
	quicvarint.Write(writer, uint64(len(origin)))
	request.WriteString(origin)
	quicvarint.Write(writer, 0) // no padding
	request.WriteByte(download)
	if _, err := stream.Write(request.Bytes()); err != nil {
		return 0, err
	}
	reader := bufio.NewReaderSize(stream, readSize)
	if err := readResponse(reader); err != nil {
		return 0, err
	}
	buffer := make([]byte, readSize)
	var received int64
	for end := time.Now().Add(span); time.Now().Before(end); {
		count, err := reader.Read(buffer)
		received += int64(count)
		if err != nil {
			return received, fmt.Errorf("the download broke off: %w", err)
		}
	}
	return received, nil
}

// readResponse reads the server's answer to the request: a status, a message and padding.
func readResponse(reader *bufio.Reader) error {
	status, err := reader.ReadByte()
	if err != nil {
		return err
	}
	message, err := readString(reader)
	if err != nil {
		return err
	}
	if _, err := readString(reader); err != nil {
		return err
	}
	if status != 0 {
		return errors.New("the server refused: " + message)
	}
	return nil
}

func readString(reader *bufio.Reader) (string, error) {
	size, err := quicvarint.Read(reader)
	if err != nil {
		return "", err
	}
	text := make([]byte, size)
	_, err = io.ReadFull(reader, text)
	return string(text), err
}
